/*
 * Resolves the programs' folders and command line on Linux. XDG folders are taken from the
 * environment only when they are absolute. The executable folder comes from /proc/self/exe unless
 * a test override is set under a mutex. That override also makes RunsFromBuildTree true, which
 * switches the policy, language and module folders from the installed layout below the executable
 * to the executable's own folder. Arguments are read from /proc/self/cmdline, and folders can be
 * created plainly or owner-only.
 */
#include "platform/Paths.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>

namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// XDG base directories must be absolute; relative values are ignored.
QString XdgFolder(const char* variable, const char* fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    // For example, XDG_CONFIG_HOME=/x gives "/x/", while "x" or an unset variable gives
    // <home>/.config/.
    if (!value.isEmpty() && value.startsWith(QLatin1Char('/'))) return WithSlash(value);
    return WithSlash(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

// Function-local statics are built on first use, so the mutex and the override exist before any
// caller reaches them.
std::mutex& FolderMutex() {
    static std::mutex mutex;
    return mutex;
}

QString& FolderOverride() {
    static QString folder;
    return folder;
}

// An argument that already holds a double quote is left as it is.
QString QuoteIfBlank(const QString& text) {
    if (text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('"')))
        return QLatin1Char('"') + text + QLatin1Char('"');
    return text;
}

}  // namespace

QString XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

QString XdgStateHome() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

QString XdgFirstConfigDir() {
    const QStringList entries =
        qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        if (entry.startsWith(QLatin1Char('/'))) return WithSlash(entry);
    }
    return QStringLiteral("/etc/xdg/");
}

QString ExecutableFolder() {
    {
        std::lock_guard lock(FolderMutex());
        if (!FolderOverride().isEmpty()) return FolderOverride();
    }
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // Empty when the link cannot be read; RunsFromBuildTree then answers false.
    if (exe.isEmpty()) return QString();
    return WithSlash(QFileInfo(exe).absolutePath());
}

namespace {

// The build tree, or a test standing in for it: the machine-wide files lie beside the
// program there.
bool RunsFromBuildTree() {
    {
        std::lock_guard lock(FolderMutex());
        if (!FolderOverride().isEmpty()) return true;
    }
    const QString folder = ExecutableFolder();
    // Comparing QDir objects keeps the trailing slash added by ExecutableFolder from breaking the
    // match.
    return !folder.isEmpty() && QDir(folder) == QDir(QString::fromUtf8(KP_BUILD_BIN_DIR));
}

QString BelowExecutable(const char* relative, const QString& rest) {
    // cleanPath folds ".." steps. With a relative part "../share", folder /usr/bin/ and rest
    // "kitepost/Language" give /usr/share/kitepost/Language/.
    return WithSlash(QDir::cleanPath(ExecutableFolder() + QString::fromUtf8(relative) +
                                     QLatin1Char('/') + rest));
}

}  // namespace

QString InstalledConfigFolder() {
    return BelowExecutable(KP_BIN_TO_SYSCONF,
                           QStringLiteral("xdg/") + QLatin1String(kCompanyFolderName) +
                               QLatin1Char('/') + QLatin1String(kProductFolderName));
}

QString PolicyFolder() {
    return RunsFromBuildTree() ? ExecutableFolder() : InstalledConfigFolder();
}

bool PolicyNeedsRootOwnership() { return !RunsFromBuildTree(); }

bool IsRootOwned(const QString& path) {
    // A file that stat cannot read counts as not root-owned. Group or world write bits on either
    // the file or its folder reject it, because whoever may write the folder may replace the file.
    const auto rootOnly = [](const QString& file) {
        struct stat status {};
        if (::stat(QFile::encodeName(file).constData(), &status) != 0) return false;
        return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    return rootOnly(path) && rootOnly(QFileInfo(path).absolutePath());
}

QString LanguageFolder() {
    if (RunsFromBuildTree()) return ExecutableFolder() + QStringLiteral("Language/");
    return BelowExecutable(KP_BIN_TO_DATA, QStringLiteral("kitepost/Language"));
}

QString ModuleFolder() {
    if (RunsFromBuildTree()) return ExecutableFolder();
    return BelowExecutable(KP_BIN_TO_MODULES, QStringLiteral("kitepost"));
}

void SetExecutableFolderForTesting(const QString& folder) {
    std::lock_guard lock(FolderMutex());
    FolderOverride() = folder.isEmpty() ? QString() : WithSlash(folder);
}

QString AssembleCommandLine(const QString& program, const QStringList& arguments) {
    // For example, "/opt/my app/kp" with {"a b", "c"} gives "\"/opt/my app/kp\" \"a b\" c", and
    // with {"mailto:x@y"} gives "\"/opt/my app/kp\" -mailto:x@y".
    QString line = program.contains(QLatin1Char(' '))
                       ? QLatin1Char('"') + program + QLatin1Char('"')
                       : program;
    // The shell's mailto registration passes the link as "-%1", unquoted.
    if (arguments.size() == 1 && arguments.front().startsWith(QLatin1String("mailto:"))) {
        return line + QLatin1String(" -") + arguments.front();
    }
    for (const QString& argument : arguments) line += QLatin1Char(' ') + QuoteIfBlank(argument);
    return line;
}

namespace {

// argv as the kernel keeps it for this process, program path first.
QList<QByteArray> ProcessArgv() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray raw = file.readAll();
    if (raw.isEmpty()) return {};
    // The arguments are NUL-separated with a final NUL, so "kp\0-x\0" becomes ["kp", "-x"] and not
    // a trailing empty argument.
    if (raw.endsWith('\0')) raw.chop(1);
    return raw.split('\0');
}

}  // namespace

QStringList ProcessArguments() {
    const QList<QByteArray> parts = ProcessArgv();
    QStringList arguments;
    for (qsizetype i = 1; i < parts.size(); ++i) arguments << QString::fromUtf8(parts[i]);
    return arguments;
}

QString ProcessCommandLine() {
    const QList<QByteArray> parts = ProcessArgv();
    if (parts.isEmpty()) return QString();
    // The resolved executable path is preferred, because argv[0] may be relative or a bare name.
    QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (program.isEmpty()) program = QString::fromUtf8(parts.front());
    return AssembleCommandLine(program, ProcessArguments());
}

bool CreateFolderPath(const QString& folder) {
    QDir dir;
    // mkpath alone does not decide the result; the isDir check reports the final state.
    if (!dir.mkpath(folder)) return false;
    return QFileInfo(folder).isDir();
}

bool CreatePrivateFolderPath(const QString& folder) {
    // Works from the cleaned absolute path one level at a time: with a working folder of /home/u,
    // "a/b" tries /home, /home/u, /home/u/a and /home/u/a/b.
    const QString absolute = QDir::cleanPath(QDir().absoluteFilePath(folder));
    QString path;
    for (const QString& level : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + level;
        // EEXIST is also returned for a non-folder in the way; the final isDir check catches that
        // case.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(folder).isDir();
}
