// libFuzzer target: the INI reader over arbitrary bytes (encodings, sections, quotes, line ends).
#include "IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const IniFile ini = IniFile::fromContent(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    const QString fallback = QStringLiteral("\x01padrão");
    const struct
    {
        const char* section;
        const char* key;
    } lookups[] = {{"Skins", "Caminho"}, {"Conexao", "Usuario"}, {"Conexao", "Senha"}, {"", ""}};
    for (const auto& lookup : lookups) {
        const QString section = QString::fromLatin1(lookup.section);
        const QString key = QString::fromLatin1(lookup.key);
        const QString value = ini.readString(section, key, fallback);
        // A value lies within one line, and names match without regard to case.
        if (value != fallback && value.contains(QLatin1Char('\n'))) {
            std::abort();
        }
        if (ini.readString(section.toUpper(), key.toLower(), fallback) != value) {
            std::abort();
        }
    }
    return 0;
}
