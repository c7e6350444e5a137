#include "Unit1.h"

#include "BlockCaption.h"
#include "ErrorText.h"
#include "FileDrop.h"
#include "FileError.h"
#include "FileSystem.h"
#include "Fonts.h"
#include "OutputPlace.h"
#include "PasswordEncoding.h"
#include "ProductArt.h"
#include "ProgramVersion.h"
#include "TAlign.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTimer>

namespace kalvero {

struct TForm1::RunKind {
    Direction direction;
    const char* openTitle;
    const char* saveTitle;
    bool busyCursor;
    const char* endMessage;
};

const TForm1::RunKind TForm1::EncodeRun = {Direction::Encode, "datei zum verschlüsseln auswählen..",
                                           "verschlüsselte datei speichern in..", true,
                                           "verschlüsselung beendet!"};
const TForm1::RunKind TForm1::DecodeRun = {Direction::Decode, "datei zum decodieren auswählen..",
                                           "decodierte Datei speichern in..", false,
                                           "entschlüsselung beendet"};

namespace {

const QString OverwriteQuestion =
    QStringLiteral("Datei dieses Namens existiert schon. Überschreiben?");
const QString FileFilter = QStringLiteral("alle dateien|*.*|textdateien|*.txt");

std::string LocalPath(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

void Place(QWidget& control, int left, int top, int width, int height) {
    control.setGeometry(left, top, width, height);
}

QString WithKept(const std::string& message, const std::string& kept) {
    QString text = QString::fromStdString(message);
    if (!kept.empty()) {
        text += QLatin1Char(' ') + QString::fromStdString(kept);
    }
    return text;
}

TFont Arial(int pixelHeight, QColor color = Qt::black) {
    return {ArialFont(pixelHeight), color};
}

// Which file the overwrite question is about: its name, size and time of last change.
QString OverwriteDetails(const QString& fileName) {
    const QFileInfo file(fileName);
    const QLocale german(QLocale::German, QLocale::Germany);
    const qint64 size = file.size();
    return QStringLiteral("%1\n%2 %3, zuletzt geändert am %4 um %5 Uhr")
        .arg(file.absoluteFilePath(), german.toString(size),
             size == 1 ? QStringLiteral("Byte") : QStringLiteral("Bytes"),
             german.toString(file.lastModified().date(), QStringLiteral("dd.MM.yyyy")),
             german.toString(file.lastModified().time(), QStringLiteral("HH:mm:ss")));
}

// The window's frame as the design gives it: outer size less client size.
const QSize DesignFrame(589 - 565, 375 - 349);

// `outer` moved as little as needed to lie wholly within `area`, or to its top-left corner when
// it is larger.
QRect FitInto(const QRect& outer, const QRect& area) {
    const int left =
        std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    return {QPoint(left, top), outer.size()};
}

} // namespace

TForm1::TForm1(TApplication& application, BlockFileCodec& codec)
    : application_(application), codec_(codec) {
    CreateControls();
    DescribeControls();
    TakeDrops();
    KeepOnScreen();
    FormCreate();
}

void TForm1::DescribeControls() {
    const auto describe = [](QWidget& control, const char* name, const char* description) {
        control.setAccessibleName(QString::fromUtf8(name));
        control.setAccessibleDescription(QString::fromUtf8(description));
    };
    describe(*this, "", "Dateien mit einem Passwort codieren und decodieren");
    setAccessibleName(windowTitle());
    describe(SpeedButton1, "datei codieren", "wählt eine Datei und codiert sie mit dem Passwort");
    describe(SpeedButton2, "datei decodieren",
             "wählt eine codierte Datei und decodiert sie mit dem Passwort");
    describe(Image1, "Emblem", "zeigt die Information über das Programm");
    describe(Label1, "hier paßword eingeben:", "Beschriftung des Passwortfelds");
    describe(Label2, "art. 10 GG",
             "das Briefgeheimnis sowie das Post- und Fernmeldegeheimnis "
             "sind unverletzlich");
    describe(Label3, "Widmung", "");
    describe(Label4, "grauer Balken", "Schmuck");
    describe(Label5, "rotes Quadrat", "Schmuck");
    describe(Edit1, "Passwort",
             "das Passwort, mit dem codiert und decodiert wird; die Zeichen bleiben verdeckt");
    describe(Panel1, "Fortschrittsleiste", "trägt den Fortschrittsbalken");
    describe(Fortschritt, "Fortschritt", "wie viel der Eingabedatei schon bearbeitet ist");
    describe(Panel2, "quelltext", "der Klartext des zuletzt bearbeiteten Blocks");
    describe(Panel3, "codierter text", "der codierte Text des zuletzt bearbeiteten Blocks");
    describe(Panel4, "Information", "über das Programm und was es schützt");
    describe(Label6, "roter Balken", "Schmuck");
    describe(Label7, "Autoren", "");
    describe(Label8, "programm zum codieren und decodieren von dateien.", "");
    describe(Label9, "was es schützt", "");
    describe(Button1, "aha !", "schließt die Information");
    // The texts themselves, as a screen reader reads them.
    for (TLabel* label : {&Label3, &Label7, &Label9}) {
        label->setAccessibleDescription(label->Caption());
    }
}

void TForm1::TakeDrops() {
    // A file dropped on a command runs it with the file offered; anywhere else it is only offered.
    new FileDrop(SpeedButton1, [this](const QString& file) {
        OfferInput(file);
        SpeedButton1Click();
    });
    new FileDrop(SpeedButton2, [this](const QString& file) {
        OfferInput(file);
        SpeedButton2Click();
    });
    new FileDrop(*this, [this](const QString& file) { OfferInput(file); });
    Edit1.setAcceptDrops(false); // a file's name is no password
}

void TForm1::OfferInput(const QString& file) {
    OpenDialog1.SetFileName(file);
}

// Keeps the design's place where the window fits on its screen; otherwise moves it onto it.
void TForm1::KeepOnScreen() {
    const QRect outer = frameGeometry().size() == size()
                            ? QRect(pos(), size() + DesignFrame) // no frame known before showing
                            : frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(outer.topLeft());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect fitted = FitInto(outer, screen->availableGeometry());
    if (fitted.topLeft() != outer.topLeft()) {
        move(fitted.topLeft());
    }
}

void TForm1::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    // The frame's real size is known once the window manager has framed the window.
    QTimer::singleShot(0, this, [this] { KeepOnScreen(); });
}

void TForm1::CreateControls() {
    SetCaption(QString::fromUtf8(FormCaptionName) + QString::fromLatin1(ShortVersion));
    SetColor(Qt::white);
    SetClientBounds(98, 182, 565, 349);

    Place(SpeedButton1, 40, 80, 241, 41);
    SpeedButton1.SetCaption(QStringLiteral("datei codieren"));
    SpeedButton1.SetCaptionFont(Arial(16));
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };

    Place(Image1, 432, 208, 121, 121);
    Image1.SetPicture(MakeEmblem());
    Image1.OnClick = [this] { Image1Click(); };

    Place(Label2, 24, 216, 345, 28);
    Label2.SetCaptionFont(Arial(11));
    Label2.SetAlignment(TAlignment::Right);
    Label2.SetWordWrap(true);
    Label2.SetLayout(TTextLayout::Center);
    Label2.SetCaption(QStringLiteral("das briefgeheimnis sowie das post- und "
                                     "fernmeldegeheimnis sind unverletzlich. (art. 10 GG)"));

    Place(Label3, 185, 256, 188, 48);
    Label3.SetCaptionFont(Arial(13));
    Label3.SetAlignment(TAlignment::Right);
    Label3.SetWordWrap(true);
    Label3.SetAutoSize(true);
    Label3.SetCaption(QStringLiteral("kalvero 2000 ist allen gewidmet, die ihre dateien für "
                                     "sich behalten wollen. das kalvero-team"));

    Place(Label4, 384, 8, 9, 313);
    Label4.SetColor(QColor(128, 128, 128));

    Place(SpeedButton2, 288, 80, 265, 41);
    SpeedButton2.SetCaption(QStringLiteral("datei decodieren"));
    SpeedButton2.SetCaptionFont(Arial(16));
    SpeedButton2.OnClick = [this] { SpeedButton2Click(); };

    Place(Label5, 0, 0, 33, 33);
    Label5.SetColor(QColor(255, 0, 0));

    Place(Label1, 40, 24, 119, 14);
    Label1.SetCaptionFont(Arial(11));
    Label1.SetCaption(QStringLiteral("hier paßword eingeben: "));

    Place(Edit1, 40, 48, 513, 21);
    Edit1.SetMasked(true);

    Place(Panel1, 0, 329, 565, 20);
    SetAlign(Panel1, TAlign::Bottom);

    Place(Fortschritt, 1, 1, 563, 18);
    SetAlign(Fortschritt, TAlign::Client, 1);
    Fortschritt.SetForeColor(QColor(255, 0, 0));
    Fortschritt.SetBackColor(Qt::white);
    Fortschritt.SetProgress(0);

    Place(Panel2, 40, 168, 513, 25);
    Panel2.SetColor(Qt::black);
    Panel2.SetCaptionFont(Arial(13, Qt::white));
    Panel2.SetCaption(QStringLiteral("quelltext"));

    Place(Panel3, 40, 136, 513, 25);
    Panel3.SetColor(QColor(255, 0, 0));
    Panel3.SetCaptionFont(Arial(13, Qt::white));
    Panel3.SetCaption(QStringLiteral("codierter text"));

    Place(Panel4, 40, 40, 521, 169);
    Panel4.hide();

    Place(Label6, 16, 47, 489, 13);
    Label6.SetColor(QColor(255, 0, 0));

    Place(Label7, 16, 143, 494, 14);
    Label7.SetCaptionFont(Arial(11));
    Label7.SetCaption(QStringLiteral(
        "kalvero 2000 wurde 1998 vom kalvero-team geschrieben. alle rechte vorbehalten."));

    Place(Label8, 16, 15, 309, 16);
    Label8.SetCaptionFont(Arial(13));
    Label8.SetCaption(QStringLiteral("programm zum codieren und decodieren von dateien. "));

    Place(Label9, 16, 71, 401, 42);
    Label9.SetCaptionFont(Arial(11));
    Label9.SetWordWrap(true);
    Label9.SetCaption(QStringLiteral(
        "das verfahren ist von 1998, ohne prüfsumme; ein falsches passwort bleibt unbemerkt. "
        "kennt man eine von zwei gleich langen dateien mit gleichem passwort, verrät sie die "
        "andere. schutz vor neugierigen blicken, nicht vor angreifern."));

    Place(Button1, 432, 111, 75, 25);
    Button1.SetCaption(QStringLiteral("aha !"));
    Button1.SetCaptionFont(Arial(13, Qt::white));
    Button1.OnClick = [this] { Button1Click(); };

    OpenDialog1.SetTitle(QStringLiteral("Datei zum Verschlüsseln auswählen"));
    OpenDialog1.SetFilter(FileFilter);
    SaveDialog1.SetTitle(QStringLiteral("Codierte Datei speichern unter"));
    SaveDialog1.SetFilter(FileFilter);

    // The password field is first in the tab order and has the focus at start.
    Edit1.setFocus();
}

void TForm1::FormCreate() {
    Fortschritt.hide();
}

void TForm1::SpeedButton1Click() {
    RunCommand(EncodeRun);
}

void TForm1::SpeedButton2Click() {
    RunCommand(DecodeRun);
}

void TForm1::Image1Click() {
    Panel4.show();
}

void TForm1::Button1Click() {
    Panel4.hide();
}

bool TForm1::CloseQuery() {
    if (running_) {
        closeHeld_ = true; // the run owns open files; close once it has ended
        return false;
    }
    return true;
}

void TForm1::RunCommand(const RunKind& kind) {
    if (running_) {
        return;
    }
    running_ = true;
    try {
        RunSteps(kind);
    } catch (const std::exception& error) {
        EndRunWithError(QString::fromStdString(FailureText(error)));
    }
    SetCommandsEnabled(true);
    running_ = false;
    if (closeHeld_) {
        closeHeld_ = false;
        close();
    }
}

void TForm1::RunSteps(const RunKind& kind) {
    OpenDialog1.SetTitle(QString::fromUtf8(kind.openTitle));
    SaveDialog1.SetTitle(QString::fromUtf8(kind.saveTitle));
    if (!OpenDialog1.Execute()) {
        return;
    }
    const ByteString password = PasswordBytes(Edit1.Text().toStdString());
    codec_.OpenInput(LocalPath(OpenDialog1.FileName()));
    SaveDialog1.SetInitialDir(QFileInfo(OpenDialog1.FileName()).absolutePath());
    if (!SaveDialog1.Execute()) {
        codec_.CloseFiles();
        return;
    }
    const QString output = SaveDialog1.FileName();
    PosixFileSystem files;
    const bool replacing = OutputExists(files, LocalPath(output));
    if (replacing &&
        application_.AskWarningYesNo(OverwriteQuestion, OverwriteDetails(output)) != Answer::Yes) {
        codec_.CloseFiles();
        return;
    }

    SetCommandsEnabled(false);
    Fortschritt.show();
    Fortschritt.SetProgress(0);
    Fortschritt.repaint();
    if (kind.busyCursor) {
        application_.SetCursor(TCursor::HourGlass);
    }
    // The old file stays whole until the new one is complete; a failed run leaves neither a
    // partial file nor a temporary one. Devices and FIFOs are written directly.
    const std::string outputPath = LocalPath(output);
    const std::string kept = replacing ? OldFileKeptText(outputPath) : std::string();
    RunOutcome outcome = RunOutcome::Incomplete;
    try {
        codec_.CreateOutput(outputPath, OutputMode::ReplaceAtEnd,
                            replacing ? ExistingOutput::Replace : ExistingOutput::Refuse);
        eventPass_.Reset();
        outcome = codec_.RunBlocks(kind.direction, password, *this);
    } catch (const std::exception& error) {
        EndRunWithError(WithKept(FailureText(error), kept));
        return;
    }
    application_.SetCursor(TCursor::Default);
    FlushRedraws();

    if (outcome == RunOutcome::Incomplete) {
        EndRunWithError(WithKept(IncompleteOutputText(outputPath), kept));
        return;
    }
    application_.ShowMessage(QString::fromUtf8(kind.endMessage));
    Fortschritt.hide();
}

void TForm1::EndRunWithError(const QString& text) {
    codec_.CloseFiles();
    application_.SetCursor(TCursor::Default);
    Fortschritt.hide();
    FlushRedraws();
    application_.ShowError(text);
}

void TForm1::SetCommandsEnabled(bool enabled) {
    SpeedButton1.setEnabled(enabled);
    SpeedButton2.setEnabled(enabled);
}

void TForm1::FlushRedraws() {
    ShowHeldCaptions();
    Fortschritt.FlushRedraw();
    Panel2.FlushRedraw();
    Panel3.FlushRedraw();
}

void TForm1::ShowProgress(int percent) {
    Fortschritt.SetProgress(percent);
}

void TForm1::ShowForeColor(const Colour& colour) {
    Fortschritt.SetForeColor(QColor(colour.red, colour.green, colour.blue));
}

void TForm1::ShowBlock(const ByteString& sourceText, const ByteString& codedText) {
    const auto hold = [](ByteString& held, const ByteString& text) {
        const std::span<const std::uint8_t> shown = CaptionBytes(text);
        held.assign(shown.begin(), shown.end());
    };
    hold(heldSource_, sourceText);
    hold(heldCoded_, codedText);
    captionsHeld_ = true;
    if (captionFrame_.Admit()) {
        ShowHeldCaptions();
    }
}

void TForm1::ShowHeldCaptions() {
    if (captionsHeld_) {
        captionsHeld_ = false;
        Panel2.SetCaption(BlockCaption(heldSource_));
        Panel3.SetCaption(BlockCaption(heldCoded_));
    }
}

void TForm1::ProcessEvents() {
    if (eventPass_.Admit()) {
        ShowHeldCaptions(); // the event loop may paint them
        application_.ProcessMessages();
    }
}

} // namespace kalvero
