// kppolicy: the administrator's tool for the policy file "Kitepost.pol".
//   kppolicy write <in.xml> <out.pol>   scramble a readable policy file
//   kppolicy print <file.pol>           print a policy file in its readable form
//   kppolicy template                   print every known policy with its default
//   kppolicy --help | --version
// Exit codes: 0 done, 1 the input is invalid or cannot be read or written, 2 usage.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cstdio>

#include "KitepostVersion.h"
#include "common/Policy.h"
#include "common/PolicyFormat.h"
#include "tools/kppolicy/PolicyXml.h"

namespace {

// Every diagnostic goes to stderr with the "kppolicy: " prefix, in the local 8-bit encoding.
void Fail(const QString& text) {
    std::fprintf(stderr, "kppolicy: %s\n", text.toLocal8Bit().constData());
}

constexpr const char* kUsage =
    "usage: kppolicy write <in.xml> <out.pol>\n"
    "       kppolicy print <file.pol>\n"
    "       kppolicy template\n"
    "       kppolicy --help | --version\n";

constexpr const char* kHelp =
    "Writes and reads the administrator's policy file Kitepost.pol.\n"
    "  write <in.xml> <out.pol>  scramble a readable policy file (see 'template')\n"
    "  print <file.pol>          print a policy file in its readable form\n"
    "  template                  print every known policy with its default\n"
    "Exit codes: 0 done, 1 the input is invalid or cannot be read or written, 2 usage.\n";

// Prints the short usage to stderr and yields exit code 2.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Validates the XML, formats it as policy text, and reparses that text the way the programs do.
// Only then does it write the scrambled result, so invalid input never reaches the output file.
int Write(const QString& input, const QString& output) {
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("cannot read %1: %2").arg(input, in.errorString()));
        return 1;
    }
    QList<CPolicy> user, install;
    QString error;
    if (!ReadPolicyXml(in.readAll(), user, install, error)) {
        Fail(input + QLatin1String(": ") + error);
        return 1;
    }
    const QString plaintext = FormatPolicyText(user, install);
    // What the programs will read back must be what the administrator wrote.
    CPolicyHelper check;
    // The round trip compares only the numbers of user and install policies, not their contents.
    if (!check.LoadPolicyText(plaintext) || check.UserPolicies().size() != user.size() ||
        check.InstallPolicies().size() != install.size()) {
        Fail(input + QLatin1String(": the policies do not read back"));
        return 1;
    }
    // bounded(1, 256) excludes 256, so the key lies in 1..255 and is never 0.
    const auto key = static_cast<quint8>(QRandomGenerator::system()->bounded(1, 256));
    // QSaveFile writes to a temporary file and replaces output only on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly) || out.write(ScramblePolicyText(plaintext, key)) < 0 ||
        !out.commit()) {
        Fail(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));
        return 1;
    }
    return 0;
}

// LoadPolicyFile reports no reason, so every kind of failure gets the same general message.
int Print(const QString& path) {
    CPolicyHelper helper;
    if (!helper.LoadPolicyFile(path)) {
        Fail(path +
             QLatin1String(": not a valid policy file (missing, damaged or changed by hand)"));
        return 1;
    }
    const QByteArray xml = WritePolicyXml(helper.UserPolicies(), helper.InstallPolicies());
    std::fwrite(xml.constData(), 1, static_cast<size_t>(xml.size()), stdout);
    return 0;
}

// Writes the template XML to stdout; nothing here reports failure, so it always returns 0.
int Template() {
    QList<CPolicy> user, install;
    TemplatePolicies(user, install);
    const QByteArray xml = WritePolicyXml(user, install);
    std::fwrite(xml.constData(), 1, static_cast<size_t>(xml.size()), stdout);
    return 0;
}

}  // namespace

// Each command must come with exactly its own argument count. Anything else, including extra
// arguments after --help, falls through to Usage and exit code 2.
int main(int argc, char** argv) {
    // With no arguments command is empty and matches no command.
    const QByteArray command = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if ((command == "--help" || command == "-h") && argc == 2) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == "--version" && argc == 2) {
        std::printf("kppolicy (Kitepost) %s\n", kKitepostVersion);
        return 0;
    }
    if (command == "write" && argc == 4)
        return Write(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    if (command == "print" && argc == 3) return Print(QFile::decodeName(argv[2]));
    if (command == "template" && argc == 2) return Template();
    return Usage();
}
