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
#include "PastaDados.h"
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

// Flushes on each call, so that messages on stdout and stderr keep the order of the calls even
// when stdout goes to a pipe or a file.
void printTo(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Ends the program with a usage error or a failure before the import, in the importer's own words.
int fail(const QString& message, int status)
{
    printTo(stderr, QStringLiteral("%1: erro: %2\n").arg(kProgram, message));
    // Handed back unchanged, so that main() can report and leave in one statement.
    return status;
}

} // namespace

// Exit status: 0 after the help or a finished import, 2 when the command line is refused or leads
// to no folder, 1 when a preparation step or the import fails.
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
    // parse() only reports, where process() would print and end the program by itself; this way an
    // unknown option gets the program's name before it and status 2.
    if (!parser.parse(app.arguments())) {
        printTo(stderr, QStringLiteral("%1: %2\n").arg(kProgram, parser.errorText()));
        return 2;
    }
    // Looked at before the positional arguments are counted, so that "--ajuda" alone, without a
    // LISTA, shows the help and gives 0.
    if (parser.isSet(helpOption)) {
        printTo(stdout, parser.helpText());
        return 0;
    }
    // Exactly one list, and at most one choice of folder: "a.xlsx b.xlsx" counts 2 and ends here,
    // as does --saida together with --sistema.
    if (parser.positionalArguments().size() != 1 || (parser.isSet(output) && parser.isSet(system))) {
        printTo(stderr,
                QStringLiteral("uso: %1 LISTA [--patologias ARQUIVO] [--saida PASTA | --sistema]\n").arg(kProgram));
        return 2;
    }

    const QString executableFolder = QCoreApplication::applicationDirPath();
    Importer::Options options;
    options.list = parser.positionalArguments().first();
    options.pathologies = parser.value(pathologies);
    // Filled only when neither --saida nor --sistema is given; after the import, its having a
    // value is what allows the user's configuration to be touched.
    std::optional<PastaDados> pasta;
    QString error;
    if (parser.isSet(output)) {
        options.folder = parser.value(output);
    } else if (parser.isSet(system)) {
        // The effective user counts, and it is checked before the system's configuration is asked
        // for its folder.
        if (::geteuid() != 0) {
            return fail(QStringLiteral("--sistema troca os dados de todos os usuários: só root pode usá-lo"), 2);
        }
        options.folder = PastaDados::nomeadaPor(PastaDados::iniDoSistema(executableFolder), error);
    } else {
        pasta = PastaDados::padrao(executableFolder);
        // cria() is reached only when semConfiguracao() holds; its failure ends the run before the
        // engine is prepared.
        if (pasta->semConfiguracao() && !pasta->cria()) {
            return fail(pasta->erro(), 1);
        }
        options.folder = pasta->pasta();
        error = pasta->erro();
    }
    // The one check for the branches that look the folder up: they leave it empty and put the
    // reason in error, which opens this message.
    if (options.folder.isEmpty()) {
        return fail(error + QStringLiteral("; para gravar aqui, use --saida PASTA"), 2);
    }

    // The engine as the program prepares it: lock files in this user's own folder. Without one the engine
    // would fall back to a folder shared by every user, in silence: the import stops instead.
    prepareEmbeddedEngine(executableFolder);
    QString lockProblem = lockFolderProblem();
    if (!lockProblem.isEmpty()) {
        lockProblem[0] = lockProblem[0].toLower(); // it follows "erro: "
        return fail(lockProblem, 1);
    }
    // The folder is final here and run() has not begun, so the temporary file's name is registered
    // before the import can start writing.
    DatabaseBuilder::removeOnEndSignals(DatabaseWriter::temporaryFile(options.folder));

    // Declared before the importer because the progress callback holds a reference to it: it
    // outlives the importer, and it is reset only once run() has returned or thrown.
    std::optional<ProgressLine> line;
    Importer importer;
    // With stderr sent to a file or a pipe, no callback is set and line stays empty, hence the
    // tests of line below.
    if (::isatty(STDERR_FILENO) == 1) {
        line.emplace();
        importer.progress = [&line](const QString& text) { line->show(text); };
    }
    try {
        const ImportSummary summary = importer.run(options);
        // The progress text is wiped before the summary is printed; on an ImportError the line is
        // ended instead.
        if (line) {
            line->clear();
        }
        line.reset();
        printTo(stdout, QStringLiteral("Banco de dados gravado em %1\n")
                                .arg(QDir(options.folder).absoluteFilePath(databaseFileName())) +
                            summary.text());
        // Waits for run() to return, so a failed import never gets to adota(). With --saida or
        // --sistema pasta is empty and the user's configuration stays as it was.
        if (pasta && pasta->semConfiguracao()) {
            const QString warning = pasta->adota();
            if (warning.isEmpty()) {
                printTo(stdout, QStringLiteral("Gravado %1: o Zelquimo deste usuário passa a usar a pasta %2\n")
                                    .arg(pasta->iniDoUsuario(), options.folder));
            } else {
                // Only a warning: the database is already written, so the status stays 0.
                printTo(stderr, QStringLiteral("%1: aviso: %2\n").arg(kProgram, warning));
            }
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
