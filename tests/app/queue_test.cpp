/*
 * Drives the App's queue editing through the AppTest fixture. Each test saves a configuration
 * holding a queue, a position and "welcomed", starts the app, then calls Move, Remove, UndoRemove,
 * RedoRemove, ClearPlayed, Select or SetSettingsText. It reads back the titles, the saved
 * position, the view and the Edit menu labels. The position is the index of the entry that plays
 * next, and entries before it show as played.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace fz::test {
namespace {

class QueueTest : public AppTest {
 protected:
  // The position defaults to 0, which puts the first entry next with nothing played.
  void startWith(const std::vector<std::string>& names, int64_t position = 0) {
    saveConfigJson({{"queue", queueOf(names)}, {"position", position}, {"welcomed", true}});
    start();
  }
  // Reads the position from settings(), so each check covers the stored value, not only the view.
  int64_t position() { return settings()["position"].get<int64_t>(); }
};

TEST_F(QueueTest, MovingKeepsThePositionIndexWhileNothingPlays) {
  startWith({"a.mp4", "b.mp4", "c.mp4", "d.mp4"}, 1);
  // Moving B from index 1 to 3 shifts C into index 1. The position stays 1, so C now plays next,
  // and the selection follows B to 3.
  app->Move(1, 3);
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "C", "D", "B"}));
  EXPECT_EQ(position(), 1);  // the entry that moved into the place plays next
  EXPECT_EQ(app->GetView().Selected, 3);
  app->Move(0, 2);
  EXPECT_EQ(titles(), (std::vector<std::string>{"C", "D", "A", "B"}));
  EXPECT_EQ(position(), 0);  // an entry moved from before the position: C now sits at 0
  // A target past the end (9) and a move onto the same index both leave the order as it was.
  app->Move(0, 9);
  app->Move(2, 2);
  EXPECT_EQ(titles(), (std::vector<std::string>{"C", "D", "A", "B"}));
}

TEST_F(QueueTest, RemovingAndUndoingRestoresPlacesSelectionAndMenu) {
  startWith({"a.mp4", "b.mp4", "c.mp4"}, 2);
  app->Select(0);
  // Removing A, which sits before position 2, lowers the position to 1 so C stays next. Undo puts
  // A back and raises the position to 2 again.
  app->Remove();
  EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(position(), 1);
  EXPECT_EQ(app->GetView().Selected, 0);
  // The Undo label names the step it would undo; after undoing, that name passes to Redo.
  EXPECT_EQ(shell.menuLabel("Edit", 0), "Undo Remove");
  EXPECT_EQ(shell.menuLabel("Edit", 1), "Redo");

  app->UndoRemove();
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(position(), 2);
  EXPECT_EQ(app->GetView().Selected, 0);
  EXPECT_EQ(shell.menuLabel("Edit", 0), "Undo");
  EXPECT_EQ(shell.menuLabel("Edit", 1), "Redo Remove");

  app->RedoRemove();
  EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(shell.menuLabel("Edit", 0), "Undo Remove");
}

TEST_F(QueueTest, ASecondRemovalForgetsTheFirst) {
  startWith({"a.mp4", "b.mp4", "c.mp4"});
  app->Select(0);
  app->Remove();
  app->Select(0);
  app->Remove();
  // Only the latest removal is kept. The first undo restores B, and the second does nothing, so A
  // stays gone.
  app->UndoRemove();
  app->UndoRemove();
  EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C"}));
}

TEST_F(QueueTest, ClearingThePlayedPart) {
  startWith({"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}, 0);
  // At position 0 nothing has played, so clearing removes nothing and leaves the Undo label bare.
  app->ClearPlayed();
  EXPECT_EQ(titles().size(), 5u);
  EXPECT_EQ(shell.menuLabel("Edit", 0), "Undo");

  // Moves the position to 3 through the settings text while keeping the same queue. A, B and C
  // then count as played, are cleared, and D becomes index 0.
  app->SetSettingsText(Json{{"queue", settings()["queue"]}, {"position", 3}}.dump());
  app->ClearPlayed();
  EXPECT_EQ(titles(), (std::vector<std::string>{"D", "E"}));
  EXPECT_EQ(position(), 0);
  EXPECT_EQ(shell.menuLabel("Edit", 0), "Undo Clear Played Files");
  EXPECT_NE(app->LogText().find("Cleared 3 played from the list"), std::string::npos);
}

TEST_F(QueueTest, UndoAfterThePlayedOutQueueMakesTheFirstUnplayedEntryNext) {
  startWith({"a.mp4", "b.mp4", "c.mp4"}, 2);
  app->Select(2);
  app->Remove();  // C was next: the queue is now played out
  // With A and B left, position 2 equals the queue length. Undo puts C back at index 2, so C
  // becomes next again.
  EXPECT_EQ(position(), 2);
  app->UndoRemove();
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(position(), 2);
  EXPECT_EQ(app->GetView().Selected, 2);
}

TEST_F(QueueTest, UndoingAPlayedRemovalLeavesThePlayedOutQueueSo) {
  // Position 3 equals the length, so all three have played. Removing B lowers it to 2, still the
  // end, and undo restores it to 3.
  startWith({"a.mp4", "b.mp4", "c.mp4"}, 3);
  app->Select(1);
  app->Remove();
  EXPECT_EQ(position(), 2);
  app->UndoRemove();
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(position(), 3);
  View v = app->GetView();
  EXPECT_TRUE(v.Rows[0].Played && v.Rows[1].Played && v.Rows[2].Played);
}

TEST_F(QueueTest, SettingsTextRefusesAStunHostThatIsNoHostName) {
  startWith({"a.mp4"});
  // A value with a scheme prefix is refused whole and nothing is stored; the bare host name is
  // then accepted.
  EXPECT_EQ(app->SetSettingsText(R"({"stun_host": "stun:stun.example.org"})"),
            "Those settings can't be used: stun_host must be a host name alone, such as "
            "stun.cloudflare.com");
  EXPECT_FALSE(settings().contains("stun_host"));
  EXPECT_EQ(app->SetSettingsText(R"({"stun_host": "stun.example.org"})"), "");
  EXPECT_EQ(settings()["stun_host"], "stun.example.org");
}

TEST_F(QueueTest, SettingsTextForgetsTheUndoStep) {
  startWith({"a.mp4", "b.mp4"});
  app->Select(0);
  app->Remove();
  // Re-applying the unchanged settings text still drops the pending undo, so UndoRemove afterwards
  // leaves B alone.
  EXPECT_EQ(app->SetSettingsText(app->SettingsText()), "");
  app->UndoRemove();
  EXPECT_EQ(titles(), (std::vector<std::string>{"B"}));
  EXPECT_EQ(shell.menuLabel("Edit", 0), "Undo");
}

TEST_F(QueueTest, RemovingTheOnlyEntryEmptiesTheQueueAndUndoStartsTheHost) {
  startWith({"a.mp4"});
  app->Select(0);
  app->Remove();
  View v = app->GetView();
  EXPECT_TRUE(v.Rows.empty());
  // An empty queue clears the selection to -1 and offers no link to press.
  EXPECT_EQ(v.Selected, -1);
  EXPECT_FALSE(v.LinkPress);
  app->UndoRemove();
  v = app->GetView();
  ASSERT_EQ(v.Rows.size(), 1u);
  EXPECT_EQ(v.Selected, 0);
  // This build has no host: the attempt to start one is what leaves the retry note.
  EXPECT_EQ(v.LinkNote, "No link \u2013 try again");
}

TEST_F(QueueTest, SelectIgnoresRowsOutsideTheQueue) {
  startWith({"a.mp4", "b.mp4"});
  app->Select(1);
  // Rows 5 and -2 are ignored and row 1 stays selected, but -1 clears the selection.
  app->Select(5);
  app->Select(-2);
  EXPECT_EQ(app->GetView().Selected, 1);
  app->Select(-1);
  EXPECT_EQ(app->GetView().Selected, -1);
}

}  // namespace
}  // namespace fz::test
