// The program's start: its options, the refusal without a desktop, and the virtual recorder it
// falls back to.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/virtual_recorder_start.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// The default -1 stands for a program that was killed, never started or crashed. No row below
// expects -1, so such an end fails the status check.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// Runs the built program to its end under the given environment and collects both output streams.
// It blocks the test for up to 60 seconds.
Outcome RunProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(CORVANE_PROGRAM), arguments);
  // The wait also returns false when the program could not be started. The second wait after
  // kill() lets the process really end before its QProcess is destroyed.
  if (!program.waitForFinished(60000)) {
    program.kill();
    program.waitForFinished();
    return {};
  }
  // An exit code only means something after a normal exit, so a crash is turned into -1.
  return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
          QString::fromLocal8Bit(program.readAllStandardOutput()),
          QString::fromLocal8Bit(program.readAllStandardError())};
}

QStringList Lines(const std::vector<std::string>& lines) {
  QStringList texts;
  for (const std::string& line : lines) texts << QString::fromStdString(line);
  return texts;
}

// QT_QPA_PLATFORM goes too, because a test run that is itself offscreen would otherwise pass that
// platform on to the program and hide the missing desktop.
QProcessEnvironment WithoutDesktop() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  return environment;
}

// A file that cannot be opened reads as an empty string, so a missing disc image shows up as a
// failed comparison and not as an exception.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

class ProgramStartTest : public QObject {
  Q_OBJECT

 private slots:
  // An empty stdoutHas or stderrHas means that this stream is not checked.
  void OptionsAndTheMissingDesktop_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("help") << QStringList{"--help"} << false << 0 << "--virtual" << "";
    // With a desktop present, --virtual alone could start the window. Ending with status 0 shows
    // that --help wins over the option after it.
    QTest::newRow("help before another option")
        << QStringList{"--help", "--virtual"} << true << 0 << "Usage: corvane [--virtual]" << "";
    QTest::newRow("unknown option") << QStringList{"--fast"} << true << 2 << ""
                                    << "corvane: unknown option --fast";
    QTest::newRow("no desktop") << QStringList{} << false << 1 << "" << "a desktop session is needed";
    // The virtual recorder replaces only the drive, not the screen: --virtual without a desktop
    // still ends with status 1, and the hint names xvfb-run.
    QTest::newRow("no desktop, virtual") << QStringList{"--virtual"} << false << 1 << ""
                                         << "xvfb-run";
  }

  void OptionsAndTheMissingDesktop() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, desktop);
    QFETCH(int, status);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QProcessEnvironment environment = WithoutDesktop();
    // Where the program would start, it starts on a screen of its own and is stopped by the test's
    // time-out: every row here must end by itself.
    if (desktop) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Outcome outcome = RunProgram(arguments, environment);
    QCOMPARE(outcome.status, status);
    if (!stdoutHas.isEmpty()) QVERIFY2(outcome.out.contains(stdoutHas), qPrintable(outcome.out));
    if (!stderrHas.isEmpty()) QVERIFY2(outcome.err.contains(stderrHas), qPrintable(outcome.err));
  }

  void VirtualRecorderStartsBlankAndKeepsTheLastDisc() {
    TempFolder data;
    // The recorder's folder under the test's own, with no settings of the user's in the way.
    ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", data.Path().string());
    environment.Set("CORVANE_VIRTUAL_RECORDER", std::nullopt);
    environment.Set("CORVANE_ASPI_LIBRARY", std::nullopt);
    const std::filesystem::path drive = data / "corvane/virtual-recorder";
    // The folder starts out as a former run would leave it: a layout with one audio track, and an
    // image of one 2352-byte sector filled with 'A' that can be recognised after the move.
    data.WriteFile("corvane/virtual-recorder/layout.txt", "medium cd-r\nsession 1\n  track 1 audio\n");
    data.WriteFile("corvane/virtual-recorder/disc.img", std::string(2352, 'A'));
    // An empty file is enough, as the test only compares its path with the environment variable.
    const std::filesystem::path library = data.WriteFile("libcorvane-virtual-recorder.so", "");

    const std::vector<std::string> lines = VirtualRecorderStart::Prepare(library, false);

    const QString folder = QString::fromStdString(drive.string());
    QCOMPARE(Lines(lines),
             (QStringList{">>> NO DRIVE TO BURN ON: RUNNING ON THE VIRTUAL RECORDER WITH A BLANK 80-MINUTE CD-R",
                          ">>> THE DISC LANDS IN " + folder + "/disc.img",
                          ">>> THE LAST DISC IS IN " + folder + "/previous"}));
    QCOMPARE(QString::fromLocal8Bit(std::getenv("CORVANE_ASPI_LIBRARY")), QString::fromStdString(library.string()));
    // The old image has to be moved, not copied: the recorder starts blank, and the same 2352
    // bytes turn up under previous.
    QVERIFY(!std::filesystem::exists(drive / "disc.img"));
    QCOMPARE(ReadText(drive / "previous/disc.img"), std::string(2352, 'A'));

    // Nothing burned since: the kept disc stays, and the lines say only where the drive is. Asked
    // for with --virtual, a drive may be there: the log does not say there is none.
    const QStringList again = Lines(VirtualRecorderStart::Prepare(library, true));
    QCOMPARE(again, (QStringList{">>> AS ASKED (--virtual): RUNNING ON THE VIRTUAL RECORDER WITH A BLANK 80-MINUTE CD-R",
                                 ">>> THE DISC LANDS IN " + folder + "/disc.img"}));
    QCOMPARE(ReadText(drive / "previous/disc.img"), std::string(2352, 'A'));
  }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(ProgramStartTest)
#include "program_start_test.moc"
