#include "Palavras.h"

#include "Win1252.h"

namespace Palavras {

namespace {

// After folding: digits, capitals, and the letters that have no base letter (ƒ, Œ, ª, µ, º, Æ, Ð, Þ, ß).
bool letraOuDigito(unsigned char b)
{
    switch (b) {
    case 131:
    case 140:
    case 170:
    case 181:
    case 186:
    case 198:
    case 208:
    case 222:
    case 223:
        return true;
    default:
        return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z');
    }
}

} // namespace

QStringList palavras(const QString& texto)
{
    QStringList lista;
    QByteArray palavra;
    const auto fecha = [&] {
        if (!palavra.isEmpty()) {
            lista << Win1252::decode(palavra);
            palavra.clear();
        }
    };
    for (const QChar c : texto) {
        const std::optional<QByteArray> byte = Win1252::encode(QString(c));
        const unsigned char b = byte ? Win1252::fold(uchar(byte->front())) : 0;
        if (!letraOuDigito(b)) {
            fecha();
        } else if (palavra.size() < kMaiorPalavra) {
            palavra += char(b);
        }
    }
    fecha();
    return lista;
}

} // namespace Palavras
