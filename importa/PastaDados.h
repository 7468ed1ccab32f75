#pragma once

#include <QString>

/// The data folder an import writes into when the user names none, chosen as the command line chooses it:
/// the folder the user's own Zelquimo.INI names, or, without one, the user's data folder, which the user's
/// Zelquimo is then pointed at (adota) once the import has written it.
class PastaDados
{
public:
    /// The folder for this user; executableFolder is where the programs and the system's Zelquimo.INI live.
    static PastaDados padrao(const QString& executableFolder);

    /// Empty when there is no folder to write, with erro saying why (in the importer's words).
    QString pasta() const { return m_pasta; }
    QString erro() const { return m_erro; }
    /// The user has no Zelquimo.INI yet: adota() writes one.
    bool semConfiguracao() const { return m_adotar; }
    /// The user's Zelquimo.INI, which adota() writes.
    QString iniDoUsuario() const { return m_userIni; }

    /// Makes the folder when it is missing; false with erro() set when it cannot be made.
    bool cria();
    /// Points the user's Zelquimo at the folder, with the system's skin copied beside the database. Returns an
    /// empty text, or a warning in Portuguese when the user's Zelquimo.INI could not be written. Once written,
    /// later imports find it there.
    QString adota();
    /// The skin file the window is drawn with: the one beside the database, else the system's.
    QString skin() const;

    /// The data folder that a configuration file names; empty with erro saying why when there is none to
    /// write (a missing or unreadable file, no Caminho, a folder on a server).
    static QString nomeadaPor(const QString& ini, QString& erro);
    /// The system's Zelquimo.INI, beside the programs.
    static QString iniDoSistema(const QString& executableFolder);

private:
    QString m_pasta;
    QString m_erro;
    QString m_userIni;
    QString m_systemIni;
    bool m_adotar = false;
};
