// The capture dialog's file commands on the headless desktop: save as, load, automatic saves.
#include "app/Infobox.h"
#include "dialog/Main.h"
#include "files/ByteSource.h"
#include "picture/Picture.h"
#include "picture/PictureImage.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtUi.h"
#include "platform/qt/ToolkitTranslation.h"
#include "platform/x11/X11Screen.h"
#include "settings/RegistryFile.h"
#include "settings/SetupOptions.h"
#include "tests/desktop/DialogFixture.h"
#include "tests/files/BmpTestSupport.h"
#include "tests/files/GifTestSupport.h"
#include "tests/files/MetafileTestSupport.h"
#include "tests/support/Desktop.h"
#include "tests/support/PictureChecks.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include <sys/stat.h>

using namespace kapturix;
using namespace kapturix::test;
using platform::ScopedService;
using platform::UiEvent;

namespace {

bool exists(const std::string& path) {
    // lstat() does not follow a symbolic link, so a link counts as existing even if its target is
    // gone. Directories count too.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// What a user does in a file dialog: picks a filter, types a name, confirms (or cancels when
// no name is given). `seen` looks at the dialog first.
struct FileDialogAnswer {
    // Leaves the name without a value, which is what makes answerFileDialogs() cancel. In a braced
    // list of answers a plain {} means this.
    FileDialogAnswer() = default; // cancel
    // Only the name is required, so {{path}} is enough for a test that neither picks a filter nor
    // looks at the dialog.
    FileDialogAnswer(std::string typed, std::optional<QString> chosenFilter = std::nullopt,
                     std::function<void(QFileDialog&)> look = nullptr)
        : name(std::move(typed)), filter(std::move(chosenFilter)), seen(std::move(look)) {}

    // Without a value the dialog is cancelled. An empty string would be something else: it is
    // typed and confirmed.
    std::optional<std::string> name;
    // The full text of the filter, patterns included, as the dialog lists it. Without a value the
    // filter stays as the dialog has it.
    std::optional<QString> filter;
    // Runs before the filter and the name are applied, so it sees the dialog just as it opened. It
    // also runs for an answer that cancels.
    std::function<void(QFileDialog&)> seen;
};

// Answers the next file dialogs that open, in order.
void answerFileDialogs(std::vector<FileDialogAnswer> answers) {
    // The function returns before any dialog is open, and the answers are used later from timers,
    // so the queue is shared with them. Call it before the command that opens the dialog, since
    // that command blocks until the dialog closes, and pass at least one answer.
    auto queue = std::make_shared<std::vector<FileDialogAnswer>>(std::move(answers));
    // The function sits behind a shared pointer so that it can hand itself to the next timer.
    // Those timers fire inside the event loop that the modal dialog runs.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [queue, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Not open yet, or another kind of modal window is in front, for which the cast gives
        // null: look again in 20 ms and keep the answer.
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(20, *poll);
            return;
        }
        // Copied and taken off the queue before it is used, so the next round finds the next
        // answer at the front.
        const FileDialogAnswer answer = queue->front();
        queue->erase(queue->begin());
        if (answer.seen)
            answer.seen(*dialog);
        if (answer.filter)
            dialog->selectNameFilter(*answer.filter);
        if (answer.name) {
            // Typed into the name field, as a user does (selectFile() leaves a focused field
            // alone).
            auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(field, nullptr);
            // Typing replaces the file the list still has selected from the dialog's last use,
            // but the dialog drops that selection only while the field has the focus, which
            // it may not have yet.
            if (auto* list = dialog->findChild<QAbstractItemView*>("listView"))
                list->clearSelection();
            field->setText(QString::fromStdString(*answer.name));
            // accept() is not public in QFileDialog but is in QDialog, hence the cast. The call is
            // virtual, so QFileDialog's own version runs and checks the typed name as it does
            // after a click on the button.
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
        } else {
            dialog->reject();
        }
        // A further answer may be meant for the same dialog, when it comes back after a declined
        // question, or for the next one that opens.
        if (!queue->empty())
            QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(20, *poll);
}

// Gives each test an empty folder for its pictures, a known start for the numbers of the automatic
// saves, and a view of the messages that the scripted user interface has recorded.
class PictureFilesDialog : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // A fatal failure in the base class only returns from its own SetUp(), so it has to be
        // asked for here before the environment is used.
        if (HasFatalFailure())
            return;
        // Kept without a slash at the end. Tests append "/name" to it, while the folder settings
        // are expected to end in "/".
        folder_ = environment_->tmpDir() + "/Bilder";
        ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
        // The first automatic save then tries the number 1.
        setupOptions().AutoSaveNumber = 1;
    }

    // Messages and questions in the order they came. Other events, such as input prompts, are left
    // out.
    std::vector<UiEvent> messages() const {
        std::vector<UiEvent> found;
        for (const UiEvent& e : ui_.events())
            if (e.kind == UiEvent::Kind::Message || e.kind == UiEvent::Kind::Confirmation)
                found.push_back(e);
        return found;
    }
    // As questions are included, an empty result means that the user was neither told nor asked
    // anything.
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const UiEvent& e : messages())
            texts.push_back(e.text);
        return texts;
    }

    std::string folder_;
};

TEST_F(PictureFilesDialog, ASavedGifOpensAgainWithTheSavedPixels) {
    TMain1& dialog = createDialog();
    // A copy, because the load further down replaces the pictures of the dialog.
    const Picture before = dialog.workingPictures().shown();
    answerFileDialogs(
        {{folder_ + "/Bild.txt", QString("All (*.gif;*.bmp;*.jpg;*.jpeg;*.emf;*.wmf;*.png)"),
          [](QFileDialog& d) { EXPECT_EQ(d.windowTitle(), "Bild speichern als ..."); }}});
    // Returns only when the file dialog has been answered and the file has been written or
    // refused, so the checks can follow directly.
    dialog.SavePicture1Click();
    // "All" with the default extension gif: the name gets .gif; the preview keeps its depth.
    ASSERT_TRUE(exists(folder_ + "/Bild.gif")) << ::testing::PrintToString(messageTexts());
    EXPECT_FALSE(exists(folder_ + "/Bild.txt"));
    EXPECT_EQ(setupOptions().SaveFolder, folder_ + "/");
    // GIF holds at most 256 colours, but the reduction is for the file only: the picture on show
    // keeps its colours and its format.
    EXPECT_TRUE(sameColors(dialog.workingPictures().shown(), before));
    EXPECT_EQ(dialog.workingPictures().shown().format(), before.format());

    answerFileDialogs({{folder_ + "/Bild.gif", std::nullopt,
                        [](QFileDialog& d) { EXPECT_EQ(d.windowTitle(), "Bild laden"); }}});
    dialog.LoadPicture1Click();
    EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
    // What comes back is the picture as reduced for the file, so the comparison is with the 8-bit
    // conversion of the original and not with the original itself.
    EXPECT_TRUE(
        sameColors(dialog.workingPictures().source(), before.converted(PixelFormat::Bits8)));
    EXPECT_EQ(dialog.workingPictures().parameters().width, before.width());
    EXPECT_EQ(setupOptions().LoadFolder, folder_ + "/");
}

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const Picture& a, const Picture& b) {
    // Three bytes per pixel. Both buffers have the width of the first picture, so the caller has
    // to make sure that the sizes agree.
    std::vector<uint8_t> rowA(size_t(a.width()) * 3), rowB(rowA.size());
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        a.readRow24(y, rowA.data());
        b.readRow24(y, rowB.data());
        // The bytes are widened to int before the subtraction, so a difference such as 10 - 250
        // counts as 240.
        for (size_t i = 0; i < rowA.size(); ++i)
            largest = std::max(largest, std::abs(int(rowA[i]) - int(rowB[i])));
    }
    return largest;
}

// One save and load: the name as typed, the filter chosen, and the name the file must then have.
// The tolerance is 0 for formats that keep each pixel and 8 for JPEG, which loses some detail.
struct RoundTrip {
    const char* typed;
    const char* filter;
    const char* written;
    int tolerance; // per colour channel
};

TEST_F(PictureFilesDialog, EachFormatSavedOpensAgainWithTheShownPicture) {
    // The filter decides the extension: "/Bild.gif" under Bitmaps becomes "/Bild.bmp". An
    // extension that fits the filter is kept but written in small letters, so ".WMF" gives ".wmf"
    // and ".jpeg" stays ".jpeg"; a name without one gets the filter's first.
    const RoundTrip cases[] = {
        {"/Foto.jpeg", "Jpegs (*.jpg;*.jpeg)", "/Foto.jpeg", 8},
        {"/Foto", "Jpegs (*.jpg;*.jpeg)", "/Foto.jpg", 8},
        {"/Bild.gif", "Bitmaps (*.bmp)", "/Bild.bmp", 0},
        {"/Bild", "MetaFiles (*.emf;*.wmf)", "/Bild.emf", 0},
        {"/Bild.WMF", "MetaFiles (*.emf;*.wmf)", "/Bild.wmf", 0},
        {"/Bild.gif", "PNG Image (*.png)", "/Bild.png", 0},
        {"/Foto.PNG", "All (*.gif;*.bmp;*.jpg;*.jpeg;*.emf;*.wmf;*.png)", "/Foto.png", 0},
    };
    TMain1& dialog = createDialog();
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.typed);
        // Since each round compares with the picture shown at its own start, the losses of the two
        // JPEG rounds do not add up against the tolerance.
        const Picture shown = dialog.workingPictures().shown(); // each load brings a new one
        answerFileDialogs({{folder_ + c.typed, QString(c.filter)}});
        dialog.SavePicture1Click();
        ASSERT_TRUE(exists(folder_ + c.written)) << ::testing::PrintToString(messageTexts());
        answerFileDialogs({{folder_ + c.written}});
        dialog.LoadPicture1Click();
        EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
        const Picture& loaded = dialog.workingPictures().source();
        // The sizes stop the test if they differ, because largestDifference() reads both pictures
        // with the width and height of the first.
        ASSERT_EQ(loaded.width(), shown.width());
        ASSERT_EQ(loaded.height(), shown.height());
        EXPECT_LE(largestDifference(loaded, shown), c.tolerance);
    }
}

TEST_F(PictureFilesDialog, TheFiltersSplitTheirPatternsAtSemicolons) {
    TMain1& dialog = createDialog();
    // The model behind the file list is what applies the patterns to file names. A pattern left as
    // "*.jpg;*.jpeg" in one piece would match neither kind of file.
    auto* model = dialog.SavePictureDialog1->dialog().findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nameFilters(),
              (QStringList{"*.gif", "*.bmp", "*.jpg", "*.jpeg", "*.emf", "*.wmf", "*.png"}));
    dialog.SavePictureDialog1->dialog().selectNameFilter("Jpegs (*.jpg;*.jpeg)");
    QCoreApplication::processEvents();
    EXPECT_EQ(model->nameFilters(), (QStringList{"*.jpg", "*.jpeg"}));
    // Saving offers 6 filters and loading 8, with PNG last in both lists.
    EXPECT_EQ(dialog.SavePictureDialog1->dialog().nameFilters().size(), 6);
    EXPECT_EQ(dialog.SavePictureDialog1->dialog().nameFilters().back(), "PNG Image (*.png)");
    EXPECT_EQ(dialog.OpenPictureDialog1->dialog().nameFilters().size(), 8);
    EXPECT_EQ(dialog.OpenPictureDialog1->dialog().nameFilters().back(), "PNG Image (*.png)");
}

TEST_F(PictureFilesDialog, TheReplaceQuestionConcernsTheNameThatIsWritten) {
    // The content is no real GIF, just a text that is easy to recognise, so any overwriting shows
    // when the file is read again.
    ASSERT_TRUE(writeFile(folder_ + "/Bild.gif", "old"));
    TMain1& dialog = createDialog();
    // Typed "Bild.bmp" under the GIF filter: Bild.gif would be overwritten, so that is asked;
    // No goes back to the dialog, which is then cancelled.
    ui_.answerConfirmation(false);
    // The first answer leads to the question, which the scripted interface declines; the empty
    // second answer cancels the dialog that comes back. Without it the dialog would wait for ever.
    answerFileDialogs({{folder_ + "/Bild.bmp", QString("GIF Image (*.gif)")}, {}});
    dialog.SavePicture1Click();
    // Exactly one question, and it must name the file with the corrected extension, not the
    // "Bild.bmp" that was typed.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, UiEvent::Kind::Confirmation);
    EXPECT_NE(messages()[0].text.find(folder_ + "/Bild.gif"), std::string::npos);
    EXPECT_EQ(readFile(folder_ + "/Bild.gif"), "old");
    EXPECT_FALSE(exists(folder_ + "/Bild.bmp"));
}

TEST_F(PictureFilesDialog, AFailedSaveTellsTheUserAndLeavesNoFile) {
    TMain1& dialog = createDialog();
    const std::string missing = folder_ + "/gone/Bild.gif";
    answerFileDialogs({{missing}});
    dialog.SavePicture1Click();
    // The dialog itself refuses a missing folder or the save fails: nothing is written.
    EXPECT_FALSE(exists(missing));

    // Permission bits do not stop a process run by root from writing, but a read-only mount does.
    ScratchMount readOnly(folder_ + "/ro", "ro");
    if (!readOnly.mounted())
        GTEST_SKIP() << "cannot mount a read-only folder here (needs root)";
    // The attempt in the missing folder may have left a message, which must not count for this
    // one.
    ui_.clearEvents();
    answerFileDialogs({{readOnly.path() + "/Bild.gif"}});
    dialog.SavePicture1Click();
    // The comparison is exact, and the wording differs by one letter from the load message:
    // "fehlerhaft" here, "Fehlerhaft" there.
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild Datei fehlerhaft"});
    EXPECT_EQ(setupOptions().SaveFolder, readOnly.path() + "/"); // also after a failure
}

TEST_F(PictureFilesDialog, AFileThatCannotBeReadLeavesThePictureAndFolder) {
    // The logical screen descriptor cut short.
    ASSERT_TRUE(writeFile(folder_ + "/kaputt.gif", "GIF89a\x10"));
    ASSERT_TRUE(writeFile(folder_ + "/Bild.tif", "not one of ours"));
    // A folder that no step of this test would store, so any change of the setting is noticed.
    setupOptions().LoadFolder = "/somewhere/";
    TMain1& dialog = createDialog();
    const Picture source = dialog.workingPictures().source();

    answerFileDialogs({{folder_ + "/kaputt.gif"}});
    dialog.LoadPicture1Click();
    // The extension is known but the content is damaged: the message says so, and the load folder
    // is not updated.
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild Datei Fehlerhaft"});
    EXPECT_TRUE(dialog.workingPictures().source() == source);
    EXPECT_EQ(setupOptions().LoadFolder, "/somewhere/");

    ui_.clearEvents();
    answerFileDialogs({{folder_ + "/Bild.tif"}});
    dialog.LoadPicture1Click();
    // An extension the program does not load has a message of its own, and unlike the damaged file
    // it does update the load folder.
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild konnte nicht geladen werden"});
    EXPECT_TRUE(dialog.workingPictures().source() == source);
    EXPECT_EQ(setupOptions().LoadFolder, folder_ + "/");
}

std::string decodedByImageMagick(const std::string& path) {
    // Writes the bare pixels to the standard output, three bytes each and row by row, in the same
    // layout as rgbBytes() so that the two compare directly.
    const CommandResult r = runCommand({"convert", path, "-depth", "8", "rgb:-"}, 60s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST_F(PictureFilesDialog, PngFilesOfThisAndOtherProgramsPassThroughTheDialogs) {
    TMain1& dialog = createDialog();
    const Picture shown = dialog.workingPictures().shown();
    // A name typed with .png under "All" keeps it, whatever the default extension.
    answerFileDialogs({{folder_ + "/bild.png"}});
    dialog.SavePicture1Click();
    ASSERT_TRUE(exists(folder_ + "/bild.png")) << ::testing::PrintToString(messageTexts());
    EXPECT_FALSE(exists(folder_ + "/bild.gif"));
    // Compared inside EXPECT_TRUE on purpose: EXPECT_EQ would print both pixel strings when they
    // differ, which is megabytes of output.
    EXPECT_TRUE(decodedByImageMagick(folder_ + "/bild.png") == rgbBytes(shown))
        << "another program sees other pixels";

    // What the screenshot tool of many desktops writes.
    const std::string screenshot = folder_ + "/scrot.png";
    ASSERT_EQ(runCommand({"scrot", "-o", screenshot}, 30s).exitCode, 0);
    answerFileDialogs({{screenshot}});
    dialog.LoadPicture1Click();
    EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
    // A copy, as it is compared again after the failed load at the end of the test.
    const Picture loaded = dialog.workingPictures().source();
    const QRect screen = QApplication::primaryScreen()->geometry();
    EXPECT_EQ(loaded.width(), screen.width());
    EXPECT_EQ(loaded.height(), screen.height());
    EXPECT_TRUE(rgbBytes(loaded) == decodedByImageMagick(screenshot));
    EXPECT_EQ(dialog.workingPictures().parameters().width, screen.width());

    // The same file cut off in its image data: the damaged-file message, the picture stays.
    const std::string bytes = readFile(screenshot).value();
    // Half of the bytes keep the start of the file intact, so the damage only shows while the
    // image data is being decoded.
    ASSERT_TRUE(writeFile(folder_ + "/kaputt.png", bytes.substr(0, bytes.size() / 2)));
    answerFileDialogs({{folder_ + "/kaputt.png"}});
    dialog.LoadPicture1Click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild Datei Fehlerhaft"});
    EXPECT_TRUE(dialog.workingPictures().source() == loaded);
}

struct LoadCase {
    const char* fixture; // below the codec fixtures
    const char* copiedAs;
    // A pair of -1 stands for a file that must load but whose size is not checked against a
    // number.
    std::optional<std::pair<int, int>> size; // none: the load fails
};

TEST_F(PictureFilesDialog, LoadedFilesBecomeTheSourceAtTheirSizeOrFailAndChangeNothing) {
    // Both icons arrive as 32 x 32, whether the file holds 16 or 48 pixels. The extension decides
    // how a file is read, in capital letters too, so a GIF named .bmp and a JPEG named .png fail.
    const LoadCase cases[] = {
        {"/ico/im-16.ico", "/klein.ico", std::make_pair(32, 32)},
        {"/ico/im-48.ico", "/gross.ICO", std::make_pair(32, 32)},
        {"/ico/cursor.cur", "/zeiger.ico", std::nullopt},
        {"/bmp/im-8bit.bmp", "/acht.bmp", std::make_pair(-1, -1)},
        {"/jpeg/cjpeg-grey.jpg", "/grau.jpeg", std::make_pair(-1, -1)},
        {"/im-animated.gif", "/anders.bmp", std::nullopt}, // another format under .bmp
        {"/png/im-rgb16.png", "/tief.PNG", std::make_pair(13, 7)},
        {"/png/pil-palette-2bit.png", "/vier.png", std::make_pair(13, 7)},
        {"/jpeg/cjpeg-baseline.jpg", "/anders.png", std::nullopt},
        // ImageMagick's RLE bitmaps encode each row's padding pixels.
        {"/bmp/im-rle8-padded.bmp", "/rle.bmp", std::make_pair(13, 7)},
    };
    TMain1& dialog = createDialog();
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string bytes =
            readFile(KAPTURIX_CODEC_FIXTURES + std::string(c.fixture)).value();
        ASSERT_TRUE(writeFile(folder_ + c.copiedAs, bytes));
        // Taken anew for each case, since the dialog carries over what the last successful case
        // loaded. A failing case thus has to leave that picture alone, not the first capture.
        const Picture before = dialog.workingPictures().source();
        const auto dimensions = std::make_pair(dialog.workingPictures().parameters().width,
                                               dialog.workingPictures().parameters().height);
        ui_.clearEvents();
        answerFileDialogs({{folder_ + c.copiedAs}});
        dialog.LoadPicture1Click();
        const Picture& source = dialog.workingPictures().source();
        if (!c.size) {
            EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild Datei Fehlerhaft"});
            EXPECT_TRUE(source == before);
            EXPECT_EQ(dialog.workingPictures().parameters().width, dimensions.first);
            EXPECT_EQ(dialog.workingPictures().parameters().height, dimensions.second);
            continue;
        }
        EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
        EXPECT_FALSE(source.isEmpty());
        // Skips the pairs of -1; the checks after it hold for each file that loads.
        if (c.size->first > 0) {
            EXPECT_EQ(source.width(), c.size->first);
            EXPECT_EQ(source.height(), c.size->second);
        }
        // The dimensions and the shown picture have to follow the source, or the dialog would go
        // on working with the size of the picture before.
        EXPECT_EQ(dialog.workingPictures().parameters().width, source.width());
        EXPECT_EQ(dialog.workingPictures().shown().width(), source.width());
    }
}

std::string asText(const std::vector<uint8_t>& bytes) {
    // Built from the two ends and not from a pointer alone, so zero bytes inside the file do not
    // cut it short.
    return std::string(bytes.begin(), bytes.end());
}

// Files that hold no picture, far less than they declare, or far more work than a picture
// needs: each is a damaged file, and the picture shown before stays.
TEST_F(PictureFilesDialog, DamagedFilesThatDeclareWhatTheyDoNotHoldAreReported) {
    namespace ft = kapturix::files::test;
    // A bitmap that is 3 pixels wide and 0 high, with an otherwise proper colour table.
    ft::DibSpec flat;
    flat.width = 3;
    flat.height = 0;
    flat.colorsUsed = 2;
    flat.table = {kBlack, kWhite};
    const std::vector<kapturix::files::TGIFColor> table = {{255, 0, 0}, {0, 0, 255}};
    std::string jpeg = readFile(KAPTURIX_CODEC_FIXTURES "/jpeg/cjpeg-grey.jpg").value();
    // FF C0 is the marker of the JPEG frame header. After it come two bytes of length and one of
    // precision, so the height starts at offset 5 and the width at offset 7.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (size_t at : {sof + 5, sof + 7}) {
        // Numbers in JPEG headers have the high byte first: 18000 is 0x4650 and becomes 46 50.
        // Height and width both get it, so the small file declares 324 million pixels.
        jpeg[at] = char(18000 >> 8);
        jpeg[at + 1] = char(18000 & 0xFF);
    }
    // Built complete first, because the case that uses it keeps only the first 88 bytes and so
    // ends before the metafile does.
    const ft::Bytes emf = ft::EmfBuilder().record(43, {10, 10, 20, 20}).finish();
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"/hoehe-null.bmp", asText(flat.file())},
        {"/leer.gif", asText(ft::GifBytes().header(0, 0, table).trailer().bytes())},
        {"/fenster-null.wmf", asText(ft::WmfBuilder(0, 0).record(0x041B, {5, 5, 1, 1}).finish())},
        {"/abgeschnitten.emf", asText(ft::Bytes(emf.begin(), emf.begin() + 88))},
        {"/riesig.jpg", jpeg},
        {"/bomben.emf", asText(ft::emfOfBitmapBombs(20))},
        {"/bomben.wmf", asText(ft::wmfOfBitmapBombs(300))},
    };
    TMain1& dialog = createDialog();
    // Taken once for all cases: none of them may load, so the source has to equal this picture
    // after each one.
    const Picture before = dialog.workingPictures().source();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(folder_ + c.name, c.bytes));
        ui_.clearEvents();
        answerFileDialogs({{folder_ + c.name}});
        dialog.LoadPicture1Click();
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild Datei Fehlerhaft"});
        EXPECT_TRUE(dialog.workingPictures().source() == before);
    }
    // An empty logical screen with an image inside shows the image.
    ASSERT_TRUE(writeFile(folder_ + "/ohne-schirm.gif",
                          asText(ft::GifBytes()
                                     .header(0, 0, table)
                                     .image(0, 0, 2, 1, ft::literalData({0, 1}))
                                     .trailer()
                                     .bytes())));
    ui_.clearEvents();
    answerFileDialogs({{folder_ + "/ohne-schirm.gif"}});
    dialog.LoadPicture1Click();
    EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
    // The size comes from the image, 2 x 1, since the logical screen declares 0 x 0. The same
    // empty screen without an image is the damaged file "/leer.gif" above.
    EXPECT_EQ(dialog.workingPictures().source().width(), 2);
    EXPECT_EQ(dialog.workingPictures().source().height(), 1);
}

// With the automatic copy, a loaded picture of another depth becomes the clipboard's copy in
// the display's format, as the clipboard gives it to every program; a capture is in that
// format already and stays as it is. Without it the picture keeps its depth.
TEST_F(PictureFilesDialog, TheAutomaticCopyGivesALoadedPictureTheDisplaysFormat) {
    // The real clipboard takes the place of the installed service until the end of the test. It
    // has to be there before the first dialog is created.
    platform::QtClipboard clipboard;
    ScopedService<platform::Clipboard> installed(clipboard);
    const std::string file = folder_ + "/acht.bmp";
    ASSERT_TRUE(writeFile(file, readFile(KAPTURIX_CODEC_FIXTURES "/bmp/im-8bit.bmp").value()));
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        setupOptions().AutoCopy = automatic;
        TMain1& dialog = createDialog();
        // The capture already has the display's format, so a source in 8 bits can only come from
        // the loaded file.
        EXPECT_EQ(dialog.workingPictures().source().format(), PixelFormat::Display);
        answerFileDialogs({{file}});
        dialog.LoadPicture1Click();
        const Picture& source = dialog.workingPictures().source();
        EXPECT_EQ(source.format(), automatic ? PixelFormat::Display : PixelFormat::Bits8);
        if (automatic) {
            // Made into an image only now, when it is asked for.
            const QImage offered = QGuiApplication::clipboard()->image();
            EXPECT_EQ(offered.size(), QSize(source.width(), source.height()));
            EXPECT_TRUE(sameColors(source, fromQImage(offered)));
        }
        // The dialog goes before the next round changes the setting, so no round runs on a dialog
        // created with the other value.
        dialog_.reset();
    }
}

TEST_F(PictureFilesDialog, AutomaticSavesContinuePastTheFilesAlreadyThere) {
    // The counter starts at 1, but that name is taken. The save has to move on to MeinBild2.gif
    // and leave 3 as the next number.
    ASSERT_TRUE(writeFile(folder_ + "/MeinBild1.gif", "earlier run"));
    // With this key function the dialog saves the capture while it is being created, so
    // createDialog() is all that is needed to trigger a save.
    setupOptions().Hotkeyfunction = 2;
    // The template's extension is in capitals, while the numbered files are expected with ".gif"
    // in small letters.
    setupOptions().MSaveFolder = folder_ + "/MeinBild.GIF";
    createDialog();
    EXPECT_EQ(readFile(folder_ + "/MeinBild1.gif"), "earlier run");
    EXPECT_TRUE(exists(folder_ + "/MeinBild2.gif"));
    EXPECT_EQ(setupOptions().AutoSaveNumber, 3);
    // A second dialog goes on from the stored number: it writes MeinBild3.gif and stores 4.
    dialog_.reset();
    createDialog();
    EXPECT_TRUE(exists(folder_ + "/MeinBild3.gif"));
    EXPECT_EQ(setupOptions().AutoSaveNumber, 4);
}

TEST_F(PictureFilesDialog, WithThePngDefaultTheHotkeySavesNumberedPngFiles) {
    // 6 is the stored value for png, as the table of the default extension test shows.
    setupOptions().DefExt = 6;
    TMain1& dialog = createDialog();
    // The prompt of key function 2 proposes the default extension; confirmed in our folder.
    QString proposed;
    answerFileDialogs({{folder_ + "/MeinBild.png", std::nullopt,
                        [&](QFileDialog& d) { proposed = d.selectedFiles().value(0); }}});
    // Sets the template and also switches the key function; this test never sets Hotkeyfunction
    // itself, yet the next dialog saves on creation.
    dialog.Hotkeyfunc3Click();
    EXPECT_TRUE(proposed.endsWith("/MeinBild.png")) << proposed.toStdString();
    ASSERT_EQ(setupOptions().MSaveFolder, folder_ + "/MeinBild.png");
    dialog_.reset();

    TMain1& next = createDialog();
    const std::string saved = folder_ + "/MeinBild1.png";
    ASSERT_TRUE(exists(saved)) << ::testing::PrintToString(messageTexts());
    // PNG keeps each pixel, so the file as another program decodes it must equal the picture on
    // show exactly.
    EXPECT_TRUE(decodedByImageMagick(saved) == rgbBytes(next.workingPictures().shown()));
}

TEST_F(PictureFilesDialog, AnAutomaticSaveFromTheTrayDoesNotHappen) {
    setupOptions().Hotkeyfunction = 2;
    setupOptions().MSaveFolder = folder_ + "/MeinBild.gif";
    // Has to be set before the creation, because that is when the automatic save would take place.
    host_.cycle().OpenedFromTray = true;
    createDialog();
    host_.cycle().OpenedFromTray = false;
    EXPECT_FALSE(exists(folder_ + "/MeinBild1.gif"));
    // A save that did not happen must not use up a number.
    EXPECT_EQ(setupOptions().AutoSaveNumber, 1);
}

struct PromptCase {
    // A pointer to the menu handler, so that one loop can call all of them on the same dialog.
    void (TMain1::*handler)();
    const char* title;
    std::optional<std::string> typed; // relative to the test folder; none: cancel
    const char* template_;            // MSaveFolder afterwards; "~" stands for the folder
};

TEST_F(PictureFilesDialog, TheSavePathPromptsSetTheTemplateOfTheAutomaticSaves) {
    // Cancelling still sets the template, to a bare file name without a folder: the second case
    // must replace the "MeinBild.gif" of the first by "Picture.bmp". The third shows that a typed
    // ".JPG" is stored as ".jpg".
    const PromptCase cases[] = {
        {&TMain1::Hotkeyfunc3Click, "Pfad + Name und Endung eingeben", std::nullopt,
         "MeinBild.gif"},
        {&TMain1::Hotkeyfunc4Click, "Pfad + Name und Dateiendung eingeben", std::nullopt,
         "Picture.bmp"},
        {&TMain1::HotKeyFunc6Click, "Pfad + Name und Endung eingeben", "/Serie.JPG", "~/Serie.jpg"},
    };
    TMain1& dialog = createDialog();
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.title);
        QString seenTitle, seenName;
        FileDialogAnswer answer;
        if (c.typed)
            answer.name = folder_ + *c.typed;
        // The captured locals belong to the loop body. They are still alive when this runs,
        // because the handler below blocks until its dialog has been answered.
        answer.seen = [&](QFileDialog& d) {
            seenTitle = d.windowTitle();
            seenName = d.selectedFiles().value(0);
        };
        answerFileDialogs({answer});
        (dialog.*c.handler)();
        EXPECT_EQ(seenTitle.toStdString(), c.title);
        std::string expected = c.template_;
        // The folder is only known at run time, so the table writes "~" for it: "~/Serie.jpg"
        // becomes the test folder followed by "/Serie.jpg".
        if (expected.front() == '~')
            expected = folder_ + expected.substr(1);
        EXPECT_EQ(setupOptions().MSaveFolder, expected);
    }
}

struct ExtensionCase {
    int32_t stored;
    const char* checkedItem;
    const char* defaultSuffix;
};

TEST_F(PictureFilesDialog, TheStoredDefaultExtensionMarksItsItemAtCreation) {
    // The values 0 and 7 mark the item Dext2 but give the save dialog no default suffix.
    const ExtensionCase cases[] = {{1, "Dext1", "bmp"}, {3, "Dext3", "jpg"}, {5, "Dext5", "emf"},
                                   {6, "Dext6", "png"}, {0, "Dext2", ""},    {7, "Dext2", ""}};
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.stored);
        setupOptions().DefExt = c.stored;
        TMain1& dialog = createDialog();
        auto* item = dialog.findChild<QAction*>(c.checkedItem);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(dialog.SavePictureDialog1->defaultSuffix().toStdString(), c.defaultSuffix);
        // Marking an item must not store anything, so even the 7 stays in the settings as it was.
        EXPECT_EQ(setupOptions().DefExt, c.stored);
        dialog_.reset();
    }
}

// The file dialog that is open, once it shows and has the keyboard.
QFileDialog* activeFileDialog() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // Being visible is not enough here: xdotool sends its keys to the window that has the
    // keyboard, and they would be lost before the dialog is active.
    return dialog && dialog->isVisible() && dialog->isActiveWindow() ? dialog : nullptr;
}

// Windows of the program that pop up over others (completion lists, menus) and are shown.
std::vector<QWidget*> shownPopups() {
    std::vector<QWidget*> found;
    // Goes through all top-level windows, since a popup can be on the screen without being the
    // active popup widget.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (widget->windowType() == Qt::Popup))
            found.push_back(widget);
    return found;
}

// Runs `look` on the next file dialog once it has the keyboard, then types `text` into it with
// xdotool at `delayMs` between the keys and presses Return, as a user does.
void typeIntoNextFileDialog(const std::string& text, int delayMs,
                            std::function<void(QFileDialog&)> look = nullptr) {
    // Shared, because the process has to outlive this function and the timer callback that starts
    // it, until the Return key has been sent.
    auto typist = std::make_shared<ChildProcess>();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        QFileDialog* dialog = activeFileDialog();
        if (!dialog) {
            QTimer::singleShot(20, *poll);
            return;
        }
        if (look)
            look(*dialog);
        // Typed while the dialog's own event loop runs and takes the keys.
        EXPECT_TRUE(typist->start({"xdotool", "type", "--delay", std::to_string(delayMs), text}));
        // A dialog that never takes the name fails the test instead of hanging it.
        QTimer::singleShot(20000, dialog, [dialog, typist] {
            // Nothing to report if the dialog has closed, and no verdict yet while xdotool is
            // still typing.
            if (!dialog->isVisible() || typist->running())
                return;
            ADD_FAILURE() << "the file dialog did not take the typed name and Return";
            // Ends the dialog's own event loop, so the command that opened it returns and the test
            // can finish with the failure recorded.
            dialog->reject();
        });
        // Waits for the typing to end in short steps and not in one blocking call, which would
        // stop the event loop that takes the keys. Return sent too early would confirm half a
        // name.
        auto returnKey = std::make_shared<std::function<void()>>();
        *returnKey = [typist, returnKey] {
            if (typist->running()) {
                QTimer::singleShot(20, *returnKey);
                return;
            }
            runCommand({"xdotool", "key", "Return"});
        };
        QTimer::singleShot(20, *returnKey);
    };
    QTimer::singleShot(20, *poll);
}

TEST_F(PictureFilesDialog, NothingOfAClosedFileDialogStaysOnTheScreenOrTakesTheKeys) {
    // Names the typed one shares its start with, so the name field offers completions.
    for (const char* name : {"/Bild1.bmp", "/Bild10.bmp", "/Bild2.bmp", "/Bildchen.bmp"})
        ASSERT_TRUE(writeFile(folder_ + name,
                              readFile(KAPTURIX_CODEC_FIXTURES "/bmp/im-24bit.bmp").value()));
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    // The capture from before any load. Both rounds load the same file, so they are compared with
    // this picture and not with each other.
    const Picture fixture = dialog.workingPictures().source(); // replaced by the first load
    bool reopened = false;
    // Fast and slow typing, which leave the completion list and the reading of the folder
    // different amounts of time. The second round also opens a dialog that has been used before.
    for (const int delay : {10, 120}) {
        SCOPED_TRACE(delay);
        ui_.clearEvents();
        QString fieldBefore, selectedBefore;
        typeIntoNextFileDialog(folder_ + "/Bild10.bmp", delay, [&](QFileDialog& d) {
            auto* field = d.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(field, nullptr);
            fieldBefore = field->text();
            selectedBefore = field->selectedText();
        });
        dialog.LoadPicture1Click();
        EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
        EXPECT_EQ(setupOptions().LoadFolder, folder_ + "/");
        EXPECT_FALSE(dialog.workingPictures().source() == fixture);
        // The first round has no earlier name to find in the field, so this is only checked from
        // the second round on.
        if (reopened) {
            // The name of the last load is there, selected, so typing replaced it.
            EXPECT_FALSE(fieldBefore.isEmpty());
            EXPECT_EQ(selectedBefore.toStdString(), fieldBefore.toStdString());
        }
        reopened = true;

        // The file list finishes reading the folder after the dialog has closed; whatever it
        // asks for then must not show.
        auto* model = dialog.OpenPictureDialog1->dialog().findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // Four pictures were written to the folder, so four rows mean that the list has read it.
        waitFor([&] { return model->rowCount(model->index(QString::fromStdString(folder_))) >= 4; },
                5s);
        // Delivers what the finished list may have posted, so that a late popup would be open when
        // the next lines look for it.
        QCoreApplication::processEvents();
        EXPECT_TRUE(shownPopups().empty());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

        // Ctrl+S reaches the capture dialog at once: the save dialog opens.
        ASSERT_TRUE(waitFor([&] { return dialog.isActiveWindow(); }, 5s));
        bool saveDialogSeen = false;
        // Sent from a timer, so the key arrives while waitFor() below is running events and the
        // capture dialog can react to it.
        QTimer::singleShot(0, [&] {
            ASSERT_EQ(runCommand({"xdotool", "key", "ctrl+s"}).exitCode, 0);
        });
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&saveDialogSeen, poll] {
            if (QFileDialog* open = activeFileDialog()) {
                // The title tells the save dialog from the load dialog used just before. It is
                // read first, since reject() closes the dialog.
                saveDialogSeen = open->windowTitle() == "Bild speichern als ...";
                open->reject();
            } else {
                QTimer::singleShot(20, *poll);
            }
        };
        QTimer::singleShot(20, *poll);
        EXPECT_TRUE(waitFor([&] { return saveDialogSeen; }, 5s));
        // The next round must not start while the save dialog is still open, as the typing would
        // then go into it.
        ASSERT_TRUE(waitFor([&] { return activeFileDialog() == nullptr; }, 5s));
        EXPECT_TRUE(shownPopups().empty());
    }
}

TEST_F(PictureFilesDialog, TypingIntoAReopenedLoadDialogReplacesTheLastName) {
    const std::string bytes = readFile(KAPTURIX_CODEC_FIXTURES "/bmp/im-24bit.bmp").value();
    ASSERT_TRUE(writeFile(folder_ + "/erstes.bmp", bytes));
    // A file with other pixels than the first, so the comparison at the end shows which of the two
    // was loaded.
    ASSERT_TRUE(writeFile(folder_ + "/zweites.bmp",
                          readFile(KAPTURIX_CODEC_FIXTURES "/bmp/im-8bit.bmp").value()));
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    typeIntoNextFileDialog(folder_ + "/erstes.bmp", 20);
    dialog.LoadPicture1Click();
    const Picture first = dialog.workingPictures().source();

    std::string fieldBefore, selectedBefore;
    typeIntoNextFileDialog(folder_ + "/zweites.bmp", 20, [&](QFileDialog& d) {
        auto* field = d.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(field, nullptr);
        fieldBefore = field->text().toStdString();
        selectedBefore = field->selectedText().toStdString();
    });
    dialog.LoadPicture1Click();
    EXPECT_NE(fieldBefore.find("erstes.bmp"), std::string::npos) << fieldBefore;
    // The whole name is selected, so the first key typed replaces it. Otherwise the new path would
    // be joined to the old name.
    EXPECT_EQ(selectedBefore, fieldBefore);
    EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
    EXPECT_FALSE(dialog.workingPictures().source() == first);
}

TEST_F(PictureFilesDialog, TheFirstDialogsOpenInThePicturesFolder) {
    const std::string pictures = environment_->home() + "/Bilder";
    // An empty expectation stands for the home directory, which is used when the configured folder
    // does not exist.
    const struct {
        const char* name;
        bool made;
        std::string expected;
    } cases[] = {{"named and there", true, pictures}, {"named, not there", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(environment_->configHome() + "/user-dirs.dirs",
                              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
        if (c.made)
            ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
        else
            rmdir(pictures.c_str());
        // Both stored folders are emptied before the dialog is created, because a stored folder
        // comes before the pictures folder.
        setupOptions().SaveFolder.clear();
        setupOptions().LoadFolder.clear();
        TMain1& dialog = createDialog();
        const QString expected =
            QString::fromStdString(c.expected.empty() ? environment_->home() : c.expected);
        EXPECT_EQ(dialog.SavePictureDialog1->dialog().directory().absolutePath(), expected);
        EXPECT_EQ(dialog.OpenPictureDialog1->dialog().directory().absolutePath(), expected);
        // A stored folder wins.
        setupOptions().SaveFolder = folder_ + "/";
        // Cancelling is enough: the dialog moves to the stored folder when it opens, not when a
        // file is saved.
        answerFileDialogs({FileDialogAnswer()});
        dialog.SavePicture1Click();
        EXPECT_EQ(dialog.SavePictureDialog1->dialog().directory().absolutePath(),
                  QString::fromStdString(folder_));
        dialog_.reset();
        // Leaves the home directory as it was found, so the next case really has no such folder.
        if (c.made)
            rmdir(pictures.c_str());
    }
}

TEST_F(PictureFilesDialog, ThePreviewShowsTheSelectedPictureOfEveryFormatThatLoads) {
    const struct {
        const char* fixture;
        const char* copiedAs;
        bool shows;
    } cases[] = {
        {"/bmp/im-24bit.bmp", "/a.bmp", true},
        {"/im-animated.gif", "/b.gif", true},
        {"/jpeg/cjpeg-grey.jpg", "/c.jpg", true},
        {"/ico/im-48.ico", "/d.ico", true},
        {"/metafile/inkscape-shapes.wmf", "/e.wmf", true},
        {"/metafile/inkscape-shapes.emf", "/f.emf", true},
        {"/im-animated.gif", "/kaputt.bmp", false}, // not what its name says
    };
    for (const auto& c : cases)
        ASSERT_TRUE(writeFile(folder_ + c.copiedAs,
                              readFile(KAPTURIX_CODEC_FIXTURES + std::string(c.fixture)).value()));
    // A GIF that breaks off right after its signature, with a fitting extension, as opposed to
    // kaputt.bmp, which is whole but wrongly named.
    ASSERT_TRUE(writeFile(folder_ + "/halb.gif", "GIF89a\x10"));
    setupOptions().LoadFolder = folder_ + "/";
    TMain1& dialog = createDialog();
    // The checks sit in a callback. If no dialog opened they would not run at all, and only this
    // flag would show it.
    bool looked = false;
    FileDialogAnswer look; // then cancelled
    look.seen = [&](QFileDialog& d) {
        looked = true;
        auto* list = d.findChild<QAbstractItemView*>("listView");
        auto* model = d.findChild<QFileSystemModel*>();
        auto* image = d.findChild<QLabel*>("PreviewImage");
        auto* size = d.findChild<QLabel*>("PreviewSize");
        ASSERT_TRUE(list && model && image && size);
        EXPECT_TRUE(image->isVisible());
        const auto select = [&](const std::string& file) {
            const QModelIndex index = model->index(QString::fromStdString(file));
            ASSERT_TRUE(index.isValid()) << file;
            // Changes the current item of the list, to which the preview has to react without
            // anything being opened.
            list->setCurrentIndex(index); // as a click does
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.copiedAs);
            select(folder_ + c.copiedAs);
            // The broken file comes last in the table, so an empty preview there means that the
            // picture selected before it was removed.
            EXPECT_EQ(!image->pixmap().isNull(), c.shows);
            if (!c.shows)
                continue;
            // The picture has to fit its label, while the text beside it gives width and height as
            // two numbers without leading zeros, such as "13 x 7".
            EXPECT_LE(image->pixmap().width(), image->width());
            EXPECT_LE(image->pixmap().height(), image->height());
            EXPECT_TRUE(
                QRegularExpression("^[1-9][0-9]* x [1-9][0-9]*$").match(size->text()).hasMatch())
                << size->text().toStdString();
        }
        select(folder_ + "/halb.gif");
        EXPECT_TRUE(image->pixmap().isNull());
        EXPECT_TRUE(size->text().isEmpty());
        EXPECT_EQ(QApplication::activeModalWidget(), &d); // no error box
    };
    answerFileDialogs({look});
    dialog.LoadPicture1Click();
    EXPECT_TRUE(looked);
    // Neither the two unreadable files nor the cancelling may have led to a message through the
    // program's own interface.
    EXPECT_TRUE(ui_.events().empty());
}

// Last of this program: from here on Qt's own texts are German.
TEST_F(PictureFilesDialog, TheStandardDialogsSpeakGermanAndTheStockButtonsKeepTheirTexts) {
    // The failed attempt comes first, because after a successful one the texts are German for the
    // rest of the run.
    EXPECT_FALSE(platform::installGermanToolkitTexts(
        QString::fromStdString(environment_->tmpDir()))); // no file there: stays English
    ASSERT_TRUE(platform::installGermanToolkitTexts());
    TMain1& dialog = createDialog();
    // Filled while the dialog is open and checked after it has closed. Labels are kept under their
    // object names, buttons under "button " and their text without the mnemonic.
    std::map<std::string, QString> seen;
    FileDialogAnswer look; // then cancelled
    look.seen = [&](QFileDialog& d) {
        for (const char* name : {"fileNameLabel", "lookInLabel", "fileTypeLabel"})
            if (auto* label = d.findChild<QLabel*>(name))
                seen[name] = label->text().remove('&'); // mnemonics
        for (QPushButton* button : d.findChildren<QPushButton*>())
            seen["button " + button->text().remove('&').toStdString()] = button->text();
    };
    answerFileDialogs({look});
    dialog.LoadPicture1Click();
    EXPECT_TRUE(seen["fileNameLabel"].contains("Dateiname")) << seen["fileNameLabel"].toStdString();
    EXPECT_TRUE(seen["lookInLabel"].contains("Suchen in")) << seen["lookInLabel"].toStdString();
    EXPECT_EQ(seen.count("button Öffnen"), 1u);
    EXPECT_EQ(seen.count("button Abbrechen"), 1u);

    // The message boxes' own titles and buttons stay as they are.
    platform::QtUi ui;
    QString title;
    QStringList buttons;
    // Set up before confirm(), which blocks until the box is answered. The callback then waits
    // inside the event loop until the box is there.
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(waitFor(
            [&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); },
            5s));
        title = box->windowTitle();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        // Clicking No makes confirm() return false. The button is found by its English text, which
        // must have survived the switch to German.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "&No")
                button->click();
    });
    EXPECT_FALSE(ui.confirm("Wirklich?"));
    EXPECT_EQ(title, "Confirm");
    EXPECT_EQ(buttons, (QStringList{"&Yes", "&No"}));
}

} // namespace
