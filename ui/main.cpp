// Starts the application: its title and icon, the window, the event loop until it is closed.
#include "BlockFileCodec.h"
#include "DesktopId.h"
#include "ErrorText.h"
#include "GermanQtTexts.h"
#include "PrivateMemory.h"
#include "ProductArt.h"
#include "ProgramVersion.h"
#include "StandardStreams.h"
#include "Unit1.h"
#include "VisibleText.h"
#include "WidgetPrompts.h"
#include "WindowCommandLine.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// Without this check the toolkit stops with a message that does not say what is missing.
bool DisplayNamed() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// While the application starts, a fatal message from the toolkit means it reached no display;
// the toolkit would abort, this says so and ends the program.
void StartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')),
                   stderr);
    } else {
        const char* display = std::getenv("DISPLAY");
        const std::string shown = kalvero::VisibleText(display != nullptr ? display : "");
        std::fprintf(stderr,
                     "kalvero: kein Bildschirm gefunden (DISPLAY=%s ist nicht erreichbar).\n",
                     shown.c_str());
        std::_Exit(EXIT_FAILURE);
    }
}

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

// Help and version need no display; the toolkit's own options are still in the list here.
int ShowHelpOrVersion(const kalvero::WindowCommandLine& line) {
    using namespace kalvero;
    // Text that standard output does not take (a full disk) is no success.
    if (std::fputs(qPrintable(line.help ? WindowHelpText() : WindowVersionText()), stdout) < 0 ||
        std::fflush(stdout) != 0) {
        const std::string text = GermanErrorText(FileOperation::Write, "Standardausgabe", errno);
        std::fprintf(stderr, "kalvero: %s\n", text.c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

// What the process is set to before the toolkit starts.
void PrepareProcess() {
    // A file size limit shows as a failed write (EFBIG) in the error box instead of ending the
    // program part way through a run.
    std::signal(SIGXFSZ, SIG_IGN);
    // A FIFO or pipe whose reader has gone shows as a failed write (EPIPE) in the error box
    // instead of ending the window, with the typed password, without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // Without a session bus the toolkit would start one of its own through dbus-launch, which
    // outlives the window and writes below the home folder.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
}

// The application's names for the desktop, its German texts and its icon.
void PresentApplication() {
    using namespace kalvero;
    QCoreApplication::setApplicationName(QStringLiteral("kalvero"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kalvero.org"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));
    // The sizes the icon theme has, so that no desktop blurs the small one up.
    QIcon icon;
    for (const QImage& size : MakeIconSizes()) {
        icon.addPixmap(QPixmap::fromImage(size));
    }
    QApplication::setWindowIcon(icon);
}

// From the event loop, once the window shows; the password is asked before anything else.
void StartRunOnceShown(kalvero::TForm1& form, kalvero::StartRun run) {
    using namespace kalvero;
    if (run == StartRun::None) {
        return;
    }
    QTimer::singleShot(0, &form, [&form, run] {
        form.StartOfferedRun(run == StartRun::Encode ? Direction::Encode : Direction::Decode);
    });
}

int RunWindow(int argc, char** argv) {
    using namespace kalvero;
    const WindowCommandLine early = ParseWindowCommandLine(Arguments(argc, argv));
    if (early.help || early.version) {
        return ShowHelpOrVersion(early);
    }
    if (!DisplayNamed()) {
        std::fputs("kalvero: kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist "
                   "gesetzt).\nkalvero: no display found; start it from a desktop session, or "
                   "without one: xvfb-run kalvero\n",
                   stderr);
        return EXIT_FAILURE;
    }
    PrepareProcess();
    qInstallMessageHandler(StartupMessage);
    QApplication qtApplication(argc, argv);
    qInstallMessageHandler(nullptr);
    const WindowCommandLine line = ParseWindowCommandLine(QCoreApplication::arguments());
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "kalvero: %s\nkalvero: kalvero --help zeigt den Aufruf.\n",
                     qPrintable(line.error));
        return 2;
    }
    PresentApplication();
    const GermanQtTexts germanTexts;
    if (!germanTexts.Loaded()) {
        std::fprintf(stderr, "kalvero: Qts deutsche Texte fehlen (%s); sie bleiben englisch.\n",
                     qPrintable(GermanQtTexts::FilePath()));
    }

    WidgetPrompts prompts;
    // Said at once, in a box too: a file manager starts the window without a terminal.
    const QString unkept = UnkeptArgument(argc, argv);
    if (!unkept.isEmpty()) {
        std::fprintf(stderr, "kalvero: %s\n", qPrintable(unkept));
        prompts.ShowError(QString::fromUtf8(ApplicationTitle), unkept);
        return 2;
    }
    BlockFileCodec codec;
    TForm1 Form1(prompts, codec);
    if (!line.file.isEmpty()) {
        Form1.OfferInput(line.file);
    }
    Form1.show();
    StartRunOnceShown(Form1, line.run);
    try {
        return QApplication::exec();
    } catch (const std::exception& error) {
        // Past the run's own catch (a lack of memory in the toolkit): said in the error box.
        prompts.ShowError(QString::fromUtf8(ApplicationTitle),
                          QString::fromStdString(FailureText(error)));
    }
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    kalvero::KeepMemoryPrivate();
    kalvero::HoldClosedStandardStreams();
    // No exception leaves here: whatever fails ends with a German message and status 1.
    try {
        return RunWindow(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kalvero: %s\n", kalvero::FailureText(error).c_str());
    } catch (...) {
        std::fputs("kalvero: Ein unerwarteter Fehler ist aufgetreten.\n", stderr);
    }
    return EXIT_FAILURE;
}
