// The printer list kept between dialogs: answers in the background, in order, and watched.
#include "print/PrinterList.h"

#include "platform/fake/FakePrinting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

using namespace kapturix;
using platform::FakePrinting;
using platform::ScopedService;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Answers the background requests only when the test says so, with the printers of that
// moment, as a print system that answers late does.
class LatePrinting : public FakePrinting {
public:
    void askPrinterNames(std::function<void(std::vector<std::string>)> answer) override {
        waiting_.push_back(std::move(answer));
    }
    size_t waiting() const { return waiting_.size(); }
    void answerOldest() {
        auto answer = std::move(waiting_.front());
        waiting_.pop_front();
        answer(printerNames());
    }

private:
    std::deque<std::function<void(std::vector<std::string>)>> waiting_;
};

class KeptPrinterList : public ::testing::Test {
protected:
    LatePrinting printing_;
    ScopedService<platform::Printing> installed_{printing_};
};

TEST_F(KeptPrinterList, NamesStayUntilTheAnswerAndAWatcherHearsOfChangesOnly) {
    PrinterList list;
    int changes = 0;
    list.watch(this, [&] { ++changes; });
    printing_.addPrinter("PDF");
    list.refresh();
    EXPECT_THAT(list.names(), IsEmpty()); // nothing waits for CUPS
    printing_.answerOldest();
    EXPECT_THAT(list.names(), ElementsAre("PDF"));
    EXPECT_EQ(changes, 1);

    list.refresh();
    printing_.answerOldest();
    EXPECT_EQ(changes, 1) << "the same names are no change";

    printing_.addPrinter("Neu");
    printing_.removePrinter("PDF");
    list.refresh();
    printing_.answerOldest();
    EXPECT_THAT(list.names(), ElementsAre("Neu"));
    EXPECT_EQ(changes, 2);

    // Only the watcher itself stops its watching.
    list.stopWatching(&changes);
    list.stopWatching(this);
    printing_.addPrinter("Dritter");
    list.refresh();
    printing_.answerOldest();
    EXPECT_EQ(changes, 2);
}

TEST_F(KeptPrinterList, RequestsWhileOneIsOutAskOnceMoreAfterIt) {
    PrinterList list;
    list.refresh();
    printing_.addPrinter("PDF");
    list.refresh();
    list.refresh();
    EXPECT_EQ(printing_.waiting(), 1u);
    printing_.answerOldest(); // it may have asked before the printer came
    EXPECT_EQ(printing_.waiting(), 1u);
    printing_.addPrinter("Neu");
    printing_.answerOldest();
    EXPECT_EQ(printing_.waiting(), 0u);
    EXPECT_THAT(list.names(), ElementsAre("PDF", "Neu"));
}

TEST_F(KeptPrinterList, APrintBringsTheNamesUpToDateAndALateOlderAnswerIsDropped) {
    PrinterList list;
    list.bringUpToDate(); // never asked: asks now
    EXPECT_THAT(list.names(), IsEmpty());
    printing_.addPrinter("PDF");
    list.bringUpToDate(); // nothing outstanding: the names are as late as the last request
    EXPECT_THAT(list.names(), IsEmpty());

    list.refresh();
    list.bringUpToDate();
    EXPECT_THAT(list.names(), ElementsAre("PDF"));
    printing_.removePrinter("PDF");
    printing_.answerOldest(); // asked before the print, so older than its names
    EXPECT_THAT(list.names(), ElementsAre("PDF"));
    list.refresh();
    printing_.answerOldest();
    EXPECT_THAT(list.names(), IsEmpty());
}

TEST_F(KeptPrinterList, AnAnswerAfterTheListIsGoneChangesNothing) {
    auto list = std::make_unique<PrinterList>();
    list->refresh();
    list.reset();
    printing_.addPrinter("PDF");
    printing_.answerOldest();
}

} // namespace
