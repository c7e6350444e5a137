// Starts the application: its title and icon, the window, the event loop until it is closed.
#include "BlockFileCodec.h"
#include "DesktopId.h"
#include "ProductArt.h"
#include "ProgramVersion.h"
#include "TApplication.h"
#include "Unit1.h"
#include "WidgetPrompts.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

namespace {

// Without this check the toolkit stops with a message that does not say what is missing.
bool DisplayReachable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv) {
    using namespace kalvero;
    if (!DisplayReachable()) {
        std::fputs("kalvero: kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist "
                   "gesetzt).\nkalvero: no display found; start it from a desktop session, or "
                   "without one: xvfb-run kalvero\n",
                   stderr);
        return EXIT_FAILURE;
    }
    QApplication qtApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kalvero"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kalvero.org"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopId));

    WidgetPrompts prompts;
    TApplication Application(prompts);
    Application.SetTitle(QString::fromUtf8(ApplicationTitle));
    Application.SetIcon(QIcon(QPixmap::fromImage(MakeIcon())));

    BlockFileCodec codec;
    TForm1 Form1(Application, codec);
    return Application.Run(Form1);
}
