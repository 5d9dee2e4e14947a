// The capture dialog's file commands on the headless desktop: save as, load, automatic saves.
#include "app/CycleFlags.h"
#include "app/Infobox.h"
#include "app/SetupOptions.h"
#include "dialog/Main.h"
#include "files/ByteSource.h"
#include "platform/Picture.h"
#include "platform/RegistryFile.h"
#include "platform/fake/ScriptedUi.h"
#include "platform/qt/PictureImage.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11Screen.h"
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
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace kapturix;
using namespace kapturix::test;
using platform::ScopedService;
using platform::UiEvent;

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// What a user does in a file dialog: picks a filter, types a name, confirms (or cancels when
// no name is given). `seen` looks at the dialog first.
struct FileDialogAnswer {
    FileDialogAnswer() = default; // cancel
    FileDialogAnswer(std::string typed, std::optional<QString> chosenFilter = std::nullopt,
                     std::function<void(QFileDialog&)> look = nullptr)
        : name(std::move(typed)), filter(std::move(chosenFilter)), seen(std::move(look)) {}

    std::optional<std::string> name;
    std::optional<QString> filter;
    std::function<void(QFileDialog&)> seen;
};

// Answers the next file dialogs that open, in order.
void answerFileDialogs(std::vector<FileDialogAnswer> answers) {
    auto queue = std::make_shared<std::vector<FileDialogAnswer>>(std::move(answers));
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [queue, poll] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            QTimer::singleShot(20, *poll);
            return;
        }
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
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
        } else {
            dialog->reject();
        }
        if (!queue->empty())
            QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(20, *poll);
}

class PictureFilesDialog : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        folder_ = environment_->tmpDir() + "/Bilder";
        ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
        setupOptions().AutoSaveNumber = 1;
    }

    std::vector<UiEvent> messages() const {
        std::vector<UiEvent> found;
        for (const UiEvent& e : ui_.events())
            if (e.kind == UiEvent::Kind::Message || e.kind == UiEvent::Kind::Confirmation)
                found.push_back(e);
        return found;
    }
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
    const Picture before = dialog.workingPictures().shown();
    answerFileDialogs(
        {{folder_ + "/Bild.txt", QString("All (*.gif;*.bmp;*.jpg;*.jpeg;*.emf;*.wmf)"),
          [](QFileDialog& d) { EXPECT_EQ(d.windowTitle(), "Bild speichern als ..."); }}});
    dialog.SavePicture1Click();
    // "All" with the default extension gif: the name gets .gif; the preview keeps its depth.
    ASSERT_TRUE(exists(folder_ + "/Bild.gif")) << ::testing::PrintToString(messageTexts());
    EXPECT_FALSE(exists(folder_ + "/Bild.txt"));
    EXPECT_EQ(setupOptions().SaveFolder, folder_ + "/");
    EXPECT_TRUE(sameColors(dialog.workingPictures().shown(), before));
    EXPECT_EQ(dialog.workingPictures().shown().format(), before.format());

    answerFileDialogs({{folder_ + "/Bild.gif", std::nullopt,
                        [](QFileDialog& d) { EXPECT_EQ(d.windowTitle(), "Bild laden"); }}});
    dialog.LoadPicture1Click();
    EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
    EXPECT_TRUE(
        sameColors(dialog.workingPictures().source(), before.converted(PixelFormat::Bits8)));
    EXPECT_EQ(dialog.workingPictures().parameters().width, before.width());
    EXPECT_EQ(setupOptions().LoadFolder, folder_ + "/");
}

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const Picture& a, const Picture& b) {
    std::vector<uint8_t> rowA(size_t(a.width()) * 3), rowB(rowA.size());
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        a.readRow24(y, rowA.data());
        b.readRow24(y, rowB.data());
        for (size_t i = 0; i < rowA.size(); ++i)
            largest = std::max(largest, std::abs(int(rowA[i]) - int(rowB[i])));
    }
    return largest;
}

struct RoundTrip {
    const char* typed;
    const char* filter;
    const char* written;
    int tolerance; // per colour channel
};

TEST_F(PictureFilesDialog, EachFormatSavedOpensAgainWithTheShownPicture) {
    const RoundTrip cases[] = {
        {"/Foto.jpeg", "Jpegs (*.jpg;*.jpeg)", "/Foto.jpeg", 8},
        {"/Foto", "Jpegs (*.jpg;*.jpeg)", "/Foto.jpg", 8},
        {"/Bild.gif", "Bitmaps (*.bmp)", "/Bild.bmp", 0},
        {"/Bild", "MetaFiles (*.emf;*.wmf)", "/Bild.emf", 0},
        {"/Bild.WMF", "MetaFiles (*.emf;*.wmf)", "/Bild.wmf", 0},
    };
    TMain1& dialog = createDialog();
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.typed);
        const Picture shown = dialog.workingPictures().shown(); // each load brings a new one
        answerFileDialogs({{folder_ + c.typed, QString(c.filter)}});
        dialog.SavePicture1Click();
        ASSERT_TRUE(exists(folder_ + c.written)) << ::testing::PrintToString(messageTexts());
        answerFileDialogs({{folder_ + c.written}});
        dialog.LoadPicture1Click();
        EXPECT_TRUE(messageTexts().empty()) << ::testing::PrintToString(messageTexts());
        const Picture& loaded = dialog.workingPictures().source();
        ASSERT_EQ(loaded.width(), shown.width());
        ASSERT_EQ(loaded.height(), shown.height());
        EXPECT_LE(largestDifference(loaded, shown), c.tolerance);
    }
}

TEST_F(PictureFilesDialog, TheFiltersSplitTheirPatternsAtSemicolons) {
    TMain1& dialog = createDialog();
    auto* model = dialog.SavePictureDialog1->dialog().findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nameFilters(),
              (QStringList{"*.gif", "*.bmp", "*.jpg", "*.jpeg", "*.emf", "*.wmf"}));
    dialog.SavePictureDialog1->dialog().selectNameFilter("Jpegs (*.jpg;*.jpeg)");
    QCoreApplication::processEvents();
    EXPECT_EQ(model->nameFilters(), (QStringList{"*.jpg", "*.jpeg"}));
    EXPECT_EQ(dialog.OpenPictureDialog1->dialog().nameFilters().size(), 7);
}

TEST_F(PictureFilesDialog, TheReplaceQuestionConcernsTheNameThatIsWritten) {
    ASSERT_TRUE(writeFile(folder_ + "/Bild.gif", "old"));
    TMain1& dialog = createDialog();
    // Typed "Bild.bmp" under the GIF filter: Bild.gif would be overwritten, so that is asked;
    // No goes back to the dialog, which is then cancelled.
    ui_.answerConfirmation(false);
    answerFileDialogs({{folder_ + "/Bild.bmp", QString("GIF Image (*.gif)")}, {}});
    dialog.SavePicture1Click();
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

    ScratchMount readOnly(folder_ + "/ro", "ro");
    if (!readOnly.mounted())
        GTEST_SKIP() << "cannot mount a read-only folder here (needs root)";
    ui_.clearEvents();
    answerFileDialogs({{readOnly.path() + "/Bild.gif"}});
    dialog.SavePicture1Click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild Datei fehlerhaft"});
    EXPECT_EQ(setupOptions().SaveFolder, readOnly.path() + "/"); // also after a failure
}

TEST_F(PictureFilesDialog, AFileThatCannotBeReadLeavesThePictureAndFolder) {
    // The logical screen descriptor cut short.
    ASSERT_TRUE(writeFile(folder_ + "/kaputt.gif", "GIF89a\x10"));
    ASSERT_TRUE(writeFile(folder_ + "/Bild.png", "not one of ours"));
    setupOptions().LoadFolder = "/somewhere/";
    TMain1& dialog = createDialog();
    const Picture source = dialog.workingPictures().source();

    answerFileDialogs({{folder_ + "/kaputt.gif"}});
    dialog.LoadPicture1Click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild Datei Fehlerhaft"});
    EXPECT_TRUE(dialog.workingPictures().source() == source);
    EXPECT_EQ(setupOptions().LoadFolder, "/somewhere/");

    ui_.clearEvents();
    answerFileDialogs({{folder_ + "/Bild.png"}});
    dialog.LoadPicture1Click();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Bild konnte nicht geladen werden"});
    EXPECT_TRUE(dialog.workingPictures().source() == source);
    EXPECT_EQ(setupOptions().LoadFolder, folder_ + "/");
}

struct LoadCase {
    const char* fixture; // below the codec fixtures
    const char* copiedAs;
    std::optional<std::pair<int, int>> size; // none: the load fails
};

TEST_F(PictureFilesDialog, LoadedFilesBecomeTheSourceAtTheirSizeOrFailAndChangeNothing) {
    const LoadCase cases[] = {
        {"/ico/im-16.ico", "/klein.ico", std::make_pair(32, 32)},
        {"/ico/im-48.ico", "/gross.ICO", std::make_pair(32, 32)},
        {"/ico/cursor.cur", "/zeiger.ico", std::nullopt},
        {"/bmp/im-8bit.bmp", "/acht.bmp", std::make_pair(-1, -1)},
        {"/jpeg/cjpeg-grey.jpg", "/grau.jpeg", std::make_pair(-1, -1)},
        {"/im-animated.gif", "/anders.bmp", std::nullopt}, // another format under .bmp
        // ImageMagick's RLE bitmaps encode each row's padding pixels.
        {"/bmp/im-rle8-padded.bmp", "/rle.bmp", std::make_pair(13, 7)},
    };
    TMain1& dialog = createDialog();
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string bytes =
            readFile(KAPTURIX_CODEC_FIXTURES + std::string(c.fixture)).value();
        ASSERT_TRUE(writeFile(folder_ + c.copiedAs, bytes));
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
        if (c.size->first > 0) {
            EXPECT_EQ(source.width(), c.size->first);
            EXPECT_EQ(source.height(), c.size->second);
        }
        EXPECT_EQ(dialog.workingPictures().parameters().width, source.width());
        EXPECT_EQ(dialog.workingPictures().shown().width(), source.width());
    }
}

std::string asText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Files that hold no picture, far less than they declare, or far more work than a picture
// needs: each is a damaged file, and the picture shown before stays.
TEST_F(PictureFilesDialog, DamagedFilesThatDeclareWhatTheyDoNotHoldAreReported) {
    namespace ft = kapturix::files::test;
    ft::DibSpec flat;
    flat.width = 3;
    flat.height = 0;
    flat.colorsUsed = 2;
    flat.table = {kBlack, kWhite};
    const std::vector<kapturix::files::TGIFColor> table = {{255, 0, 0}, {0, 0, 255}};
    std::string jpeg = readFile(KAPTURIX_CODEC_FIXTURES "/jpeg/cjpeg-grey.jpg").value();
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (size_t at : {sof + 5, sof + 7}) {
        jpeg[at] = char(18000 >> 8);
        jpeg[at + 1] = char(18000 & 0xFF);
    }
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
    EXPECT_EQ(dialog.workingPictures().source().width(), 2);
    EXPECT_EQ(dialog.workingPictures().source().height(), 1);
}

// With the automatic copy, a loaded picture of another depth becomes the clipboard's copy in
// the display's format, as the clipboard gives it to every program; a capture is in that
// format already and stays as it is. Without it the picture keeps its depth.
TEST_F(PictureFilesDialog, TheAutomaticCopyGivesALoadedPictureTheDisplaysFormat) {
    platform::QtClipboard clipboard;
    ScopedService<platform::Clipboard> installed(clipboard);
    const std::string file = folder_ + "/acht.bmp";
    ASSERT_TRUE(writeFile(file, readFile(KAPTURIX_CODEC_FIXTURES "/bmp/im-8bit.bmp").value()));
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        setupOptions().AutoCopy = automatic;
        TMain1& dialog = createDialog();
        EXPECT_EQ(dialog.workingPictures().source().format(), PixelFormat::Display);
        answerFileDialogs({{file}});
        dialog.LoadPicture1Click();
        const Picture& source = dialog.workingPictures().source();
        EXPECT_EQ(source.format(), automatic ? PixelFormat::Display : PixelFormat::Bits8);
        if (automatic) {
            // Made into an image only now, when it is asked for.
            const QImage offered = QGuiApplication::clipboard()->image();
            EXPECT_EQ(offered.size(), QSize(source.width(), source.height()));
            EXPECT_TRUE(sameColors(source, platform::fromQImage(offered)));
        }
        dialog_.reset();
    }
}

TEST_F(PictureFilesDialog, AutomaticSavesContinuePastTheFilesAlreadyThere) {
    ASSERT_TRUE(writeFile(folder_ + "/MeinBild1.gif", "earlier run"));
    setupOptions().Hotkeyfunction = 2;
    setupOptions().MSaveFolder = folder_ + "/MeinBild.GIF";
    createDialog();
    EXPECT_EQ(readFile(folder_ + "/MeinBild1.gif"), "earlier run");
    EXPECT_TRUE(exists(folder_ + "/MeinBild2.gif"));
    EXPECT_EQ(setupOptions().AutoSaveNumber, 3);
    dialog_.reset();
    createDialog();
    EXPECT_TRUE(exists(folder_ + "/MeinBild3.gif"));
    EXPECT_EQ(setupOptions().AutoSaveNumber, 4);
}

TEST_F(PictureFilesDialog, AnAutomaticSaveFromTheTrayDoesNotHappen) {
    setupOptions().Hotkeyfunction = 2;
    setupOptions().MSaveFolder = folder_ + "/MeinBild.gif";
    OpenedFromTray = true;
    createDialog();
    OpenedFromTray = false;
    EXPECT_FALSE(exists(folder_ + "/MeinBild1.gif"));
    EXPECT_EQ(setupOptions().AutoSaveNumber, 1);
}

struct PromptCase {
    void (TMain1::*handler)();
    const char* title;
    std::optional<std::string> typed; // relative to the test folder; none: cancel
    const char* template_;            // MSaveFolder afterwards; "~" stands for the folder
};

TEST_F(PictureFilesDialog, TheSavePathPromptsSetTheTemplateOfTheAutomaticSaves) {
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
        answer.seen = [&](QFileDialog& d) {
            seenTitle = d.windowTitle();
            seenName = d.selectedFiles().value(0);
        };
        answerFileDialogs({answer});
        (dialog.*c.handler)();
        EXPECT_EQ(seenTitle.toStdString(), c.title);
        std::string expected = c.template_;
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
    const ExtensionCase cases[] = {
        {1, "Dext1", "bmp"}, {3, "Dext3", "jpg"}, {5, "Dext5", "emf"}, {0, "Dext2", ""}};
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.stored);
        setupOptions().DefExt = c.stored;
        TMain1& dialog = createDialog();
        auto* item = dialog.findChild<QAction*>(c.checkedItem);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(dialog.SavePictureDialog1->defaultSuffix().toStdString(), c.defaultSuffix);
        EXPECT_EQ(setupOptions().DefExt, c.stored);
        dialog_.reset();
    }
}

} // namespace
