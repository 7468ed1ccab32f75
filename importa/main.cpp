// zelquimo-importa: builds Zelquimo's database from the national medicine price list.
//
//   zelquimo-importa LISTA [--patologias ARQUIVO] [--saida PASTA | --sistema]

#include "BoundedFile.h"
#include "DatabaseBuilder.h"
#include "DatabaseWriter.h"
#include "DataModule.h"
#include "EmbeddedEngine.h"
#include "Importer.h"
#include "ImportError.h"
#include "IniFile.h"
#include "Paths.h"
#include "ProgressLine.h"
#include "TraducaoQt.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral("zelquimo-importa");

void printTo(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Ends the program with a usage error or a failure before the import, in the importer's own words.
int fail(const QString& message, int status)
{
    printTo(stderr, QStringLiteral("%1: erro: %2\n").arg(kProgram, message));
    return status;
}

// The data folder that the configuration file names; empty with a message when there is none to write.
QString folderNamedBy(const QString& ini, QString& error)
{
    QString caminho;
    try {
        caminho = IniFile(ini).readString(QStringLiteral("Skins"), QStringLiteral("Caminho"));
    } catch (const FileReadError& e) {
        error = e.reason();
        return QString();
    }
    if (caminho.isEmpty()) {
        error = QStringLiteral("nenhuma pasta de dados: %1 não tem [Skins] Caminho; use --saida PASTA").arg(ini);
        return QString();
    }
    // "host:/path" names a database on a server: the importer writes files on this machine only.
    if (!databaseServer(caminho).isEmpty()) {
        error = QStringLiteral("a pasta de dados %1 fica num servidor; rode o programa no servidor com --saida e a "
                               "pasta local")
                    .arg(caminho);
        return QString();
    }
    return localPath(caminho);
}

// Points the user's Zelquimo at the folder the import wrote, with the system's skin beside the database.
void adoptUserFolder(const QString& ini, const QString& folder, const QString& systemIni)
{
    QString unused;
    const QString systemFolder = folderNamedBy(systemIni, unused);
    const QString skin = QLatin1Char('/') + skinFileName();
    if (!systemFolder.isEmpty() && !QFileInfo::exists(folder + skin) &&
        QFile::copy(systemFolder + skin, folder + skin)) {
        QFile::setPermissions(folder + skin,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QFile file(ini);
    if (!QDir().mkpath(QFileInfo(ini).path()) || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(QStringLiteral("[Skins]\r\nCaminho=%1\r\n").arg(folder).toUtf8()) < 0 || !file.flush()) {
        printTo(stderr, QStringLiteral("%1: aviso: não foi possível gravar %2; aponte Caminho para %3\n")
                            .arg(kProgram, ini, folder));
        return;
    }
    printTo(stdout, QStringLiteral("Gravado %1: o Zelquimo deste usuário passa a usar a pasta %2\n").arg(ini, folder));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(kProgram);
    carregaTraducaoQt(app); // the help's headings ("Uso", "Opções") and the parser's errors

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Gera o banco de dados do Zelquimo (%1) a partir da lista de preços de "
                       "medicamentos da CMED (.xlsx, .xls ou .csv). Sem --saida nem --sistema, grava na pasta "
                       "que o Zelquimo.INI do usuário indica ou, sem ele, na pasta de dados do usuário, e cria "
                       "esse Zelquimo.INI.")
            .arg(databaseFileName()));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("ajuda"), QStringLiteral("help")},
                                        QStringLiteral("Mostra esta ajuda."));
    parser.addOption(helpOption);
    const QCommandLineOption pathologies(QStringLiteral("patologias"),
                                         QStringLiteral("Arquivo de patologias (\"patologia;substância\" e "
                                                        "\"patologia;ver também;patologia\")."),
                                         QStringLiteral("ARQUIVO"));
    const QCommandLineOption output(QStringLiteral("saida"),
                                    QStringLiteral("Pasta de dados onde gravar %1.").arg(databaseFileName()),
                                    QStringLiteral("PASTA"));
    const QCommandLineOption system(QStringLiteral("sistema"),
                                    QStringLiteral("Troca os dados de todos os usuários: grava na pasta que o "
                                                   "Zelquimo.INI ao lado deste programa indica (só root)."));
    parser.addOption(pathologies);
    parser.addOption(output);
    parser.addOption(system);
    parser.addPositionalArgument(QStringLiteral("LISTA"), QStringLiteral("A lista de preços (.xlsx, .xls ou .csv)."));
    if (!parser.parse(app.arguments())) {
        printTo(stderr, QStringLiteral("%1: %2\n").arg(kProgram, parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        printTo(stdout, parser.helpText());
        return 0;
    }
    if (parser.positionalArguments().size() != 1 || (parser.isSet(output) && parser.isSet(system))) {
        printTo(stderr,
                QStringLiteral("uso: %1 LISTA [--patologias ARQUIVO] [--saida PASTA | --sistema]\n").arg(kProgram));
        return 2;
    }

    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QString systemIni = localPath(TDM::installationFolder(executableFolder) + TDM::kConfigFile);
    const QString userIni = userConfigFolder() + QLatin1Char('/') + TDM::kConfigFile;
    Importer::Options options;
    options.list = parser.positionalArguments().first();
    options.pathologies = parser.value(pathologies);
    bool adopt = false;
    QString error;
    if (parser.isSet(output)) {
        options.folder = parser.value(output);
    } else if (parser.isSet(system)) {
        if (::geteuid() != 0) {
            return fail(QStringLiteral("--sistema troca os dados de todos os usuários: só root pode usá-lo"), 2);
        }
        options.folder = folderNamedBy(systemIni, error);
    } else if (QFileInfo::exists(userIni)) {
        options.folder = folderNamedBy(userIni, error);
    } else {
        options.folder = userDataFolder();
        adopt = true;
        if (!QDir().mkpath(options.folder)) {
            return fail(QStringLiteral("não foi possível criar a pasta %1").arg(options.folder), 1);
        }
    }
    if (options.folder.isEmpty()) {
        return fail(error, 2);
    }

    // The engine as the program prepares it: lock files in this user's own folder. Without one the engine
    // would fall back to a folder shared by every user, in silence: the import stops instead.
    prepareEmbeddedEngine(executableFolder);
    const QString lockFolder = qEnvironmentVariable("FIREBIRD_LOCK");
    if (lockFolder.isEmpty()) {
        const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        return fail(QStringLiteral("não foi possível criar a pasta de travas do Firebird: nem em $XDG_RUNTIME_DIR "
                                   "nem em %1 há uma pasta zelquimo só deste usuário")
                        .arg(QDir::isAbsolutePath(cache) ? cache : QDir::homePath() + QStringLiteral("/.cache")),
                    1);
    }
    if (!QDir().mkpath(lockFolder)) {
        return fail(
            QStringLiteral("não foi possível criar a pasta de travas do Firebird %1 (FIREBIRD_LOCK)").arg(lockFolder),
            1);
    }
    if (::access(QFile::encodeName(lockFolder).constData(), W_OK | X_OK) != 0) {
        return fail(QStringLiteral("sem permissão para gravar na pasta de travas do Firebird %1 (FIREBIRD_LOCK)")
                        .arg(lockFolder),
                    1);
    }
    DatabaseBuilder::removeOnEndSignals(DatabaseWriter::temporaryFile(options.folder));

    std::optional<ProgressLine> line;
    Importer importer;
    if (::isatty(STDERR_FILENO) == 1) {
        line.emplace();
        importer.progress = [&line](const QString& text) { line->show(text); };
    }
    try {
        const ImportSummary summary = importer.run(options);
        if (line) {
            line->clear();
        }
        line.reset();
        printTo(stdout, QStringLiteral("Banco de dados gravado em %1\n")
                                .arg(QDir(options.folder).absoluteFilePath(databaseFileName())) +
                            summary.text());
        if (adopt) {
            adoptUserFolder(userIni, options.folder, systemIni);
        }
        return 0;
    } catch (const ImportError& e) {
        // The progress line ends first, so that the message starts a line of its own.
        if (line) {
            line->end();
        }
        line.reset();
        printTo(stderr, QStringLiteral("%1: erro: %2\nO banco de dados não foi alterado.\n").arg(kProgram, e.text()));
        return 1;
    } catch (const std::bad_alloc&) {
        // After the import (the summary): the database is written by now.
        line.reset();
        printTo(stderr, QStringLiteral("%1: erro: memória insuficiente\n").arg(kProgram));
        return 1;
    }
}
