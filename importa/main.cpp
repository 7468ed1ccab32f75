// zelquimo-importa: builds Zelquimo's database from the national medicine price list.
//
//   zelquimo-importa LISTA [--patologias ARQUIVO] [--saida PASTA]

#include "BoundedFile.h"
#include "DataModule.h"
#include "Importer.h"
#include "ImportError.h"
#include "IniFile.h"
#include "Paths.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <unistd.h>

namespace {

void printTo(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelquimo-importa"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Gera o banco de dados do Zelquimo (mxskin99.skn) a partir da lista de preços de "
                       "medicamentos da CMED (.xlsx, .xls ou .csv)."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("ajuda"), QStringLiteral("help")},
                                        QStringLiteral("Mostra esta ajuda."));
    parser.addOption(helpOption);
    const QCommandLineOption pathologies(QStringLiteral("patologias"),
                                         QStringLiteral("Arquivo de patologias (\"patologia;substância\" e "
                                                        "\"patologia;ver também;patologia\")."),
                                         QStringLiteral("ARQUIVO"));
    const QCommandLineOption output(QStringLiteral("saida"),
                                    QStringLiteral("Pasta de dados onde gravar mxskin99.skn (padrão: a pasta que "
                                                   "o Zelquimo.INI ao lado deste programa indica)."),
                                    QStringLiteral("PASTA"));
    parser.addOption(pathologies);
    parser.addOption(output);
    parser.addPositionalArgument(QStringLiteral("LISTA"), QStringLiteral("A lista de preços (.xlsx, .xls ou .csv)."));
    if (!parser.parse(app.arguments())) {
        printTo(stderr, QStringLiteral("zelquimo-importa: %1\n").arg(parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        printTo(stdout, parser.helpText());
        return 0;
    }
    if (parser.positionalArguments().size() != 1) {
        printTo(stderr, QStringLiteral("uso: zelquimo-importa LISTA [--patologias ARQUIVO] [--saida PASTA]\n"));
        return 2;
    }

    Importer::Options options;
    options.list = parser.positionalArguments().first();
    options.pathologies = parser.value(pathologies);
    if (parser.isSet(output)) {
        options.folder = parser.value(output);
    } else {
        const QString ini = QDir(QCoreApplication::applicationDirPath()).filePath(TDM::kConfigFile);
        QString caminho;
        try {
            caminho = IniFile(ini).readString(QStringLiteral("Skins"), QStringLiteral("Caminho"));
        } catch (const FileReadError& e) {
            printTo(stderr, QStringLiteral("zelquimo-importa: erro: %1\n").arg(e.reason()));
            return 2;
        }
        if (caminho.isEmpty()) {
            printTo(stderr, QStringLiteral("zelquimo-importa: erro: nenhuma pasta de dados: %1 não tem [Skins] "
                                           "Caminho; use --saida PASTA\n")
                                .arg(ini));
            return 2;
        }
        // "host:/path" names a database on a server: the importer writes files on this machine only.
        static const QRegularExpression server(QStringLiteral("^[^/\\\\]{2,}:"));
        if (server.match(caminho).hasMatch()) {
            printTo(stderr, QStringLiteral("zelquimo-importa: erro: a pasta de dados %1 fica num servidor; rode o "
                                           "programa no servidor com --saida e a pasta local\n")
                                .arg(caminho));
            return 2;
        }
        options.folder = localPath(caminho);
    }

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    Importer importer;
    if (terminal) {
        importer.progress = [](const QString& line) { printTo(stderr, QStringLiteral("\r\033[K") + line); };
    }
    try {
        const ImportSummary summary = importer.run(options);
        if (terminal) {
            printTo(stderr, QStringLiteral("\r\033[K"));
        }
        printTo(stdout, QStringLiteral("Banco de dados gravado em %1\n")
                                .arg(QDir(options.folder).absoluteFilePath(QStringLiteral("mxskin99.skn"))) +
                            summary.text());
        return 0;
    } catch (const ImportError& e) {
        if (terminal) {
            printTo(stderr, QStringLiteral("\n"));
        }
        printTo(stderr,
                QStringLiteral("zelquimo-importa: erro: %1\nO banco de dados não foi alterado.\n").arg(e.text()));
        return 1;
    }
}
