/*
 * Tests `Questions`, which holds dialogs asked by one thread until the page answers them. `open`
 * fills the JSON the page shows and returns an id, and `wait` blocks until that id is answered,
 * dismissed, failed or closed. `answer` returns false for an unknown id, a button not in the list,
 * or a second answer. `failAll` releases the current waiters with nothing but still accepts new
 * questions, while `close` makes every later question fail at once.
 */
#include "app/shell/questions.h"

#include <gtest/gtest.h>

#include <future>

namespace fz {
namespace {

Question quitQuestion() {
  return {"Quit", "Something is playing. Stop it and quit?", {"Quit", "Cancel"}, "Quit", "Cancel"};
}

TEST(Questions, GivesThePageEverythingItShows) {
  Questions questions;
  Json data;
  int64_t id = questions.open(quitQuestion(), data);
  EXPECT_EQ(data["id"], id);
  EXPECT_EQ(data["title"], "Quit");
  EXPECT_EQ(data["message"], "Something is playing. Stop it and quit?");
  EXPECT_EQ(data["buttons"], Json::parse(R"(["Quit", "Cancel"])"));
  EXPECT_EQ(data["defaultButton"], "Quit");
  EXPECT_EQ(data["cancelButton"], "Cancel");
  ASSERT_EQ(questions.pending().size(), 1u);
  // `pending()` holds exactly the JSON that `open` wrote, until the question is answered.
  EXPECT_EQ(questions.pending()[0], data);
}

TEST(Questions, TheAnswerReleasesTheAskerOnItsThread) {
  Questions questions;
  Json data;
  int64_t id = questions.open(quitQuestion(), data);
  // The asker waits on another thread, and answering from this thread must wake it with the chosen
  // button.
  auto asker = std::async(std::launch::async, [&] { return questions.wait(id); });
  EXPECT_FALSE(questions.answer(id + 1, "Quit"));
  // Maybe is not among the question's buttons, so it is refused and the asker keeps waiting.
  EXPECT_FALSE(questions.answer(id, "Maybe"));
  EXPECT_TRUE(questions.answer(id, "Cancel"));
  EXPECT_FALSE(questions.answer(id, "Quit"));
  EXPECT_EQ(asker.get(), "Cancel");
  EXPECT_TRUE(questions.pending().empty());
}

TEST(Questions, ADismissedQuestionGivesNothing) {
  Questions questions;
  Json data;
  int64_t id = questions.open(quitQuestion(), data);
  // A nullopt answer still counts as answered, and `wait` then returns nullopt without blocking.
  EXPECT_TRUE(questions.answer(id, std::nullopt));
  EXPECT_EQ(questions.wait(id), std::nullopt);
}

TEST(Questions, FailingReleasesEveryAskerWithNothing) {
  Questions questions;
  Json a, b;
  int64_t first = questions.open(quitQuestion(), a);
  int64_t second = questions.open(quitQuestion(), b);
  EXPECT_NE(first, second);
  auto one = std::async(std::launch::async, [&] { return questions.wait(first); });
  auto two = std::async(std::launch::async, [&] { return questions.wait(second); });
  questions.failAll();
  EXPECT_EQ(one.get(), std::nullopt);
  EXPECT_EQ(two.get(), std::nullopt);
  EXPECT_FALSE(questions.answer(first, "Quit"));
  // Failing is not closing: a later question can still be answered.
  Json c;
  int64_t third = questions.open(quitQuestion(), c);
  EXPECT_TRUE(questions.answer(third, "Quit"));
  // The answer is kept until `wait` collects it, so answering before waiting works.
  EXPECT_EQ(questions.wait(third), "Quit");
}

TEST(Questions, AfterClosingEveryQuestionFailsAtOnce) {
  Questions questions;
  // After `close`, an opened question never enters `pending`, and `wait` returns nullopt without
  // blocking.
  questions.close();
  Json data;
  int64_t id = questions.open(quitQuestion(), data);
  EXPECT_TRUE(questions.pending().empty());
  EXPECT_FALSE(questions.answer(id, "Quit"));
  EXPECT_EQ(questions.wait(id), std::nullopt);
}

}  // namespace
}  // namespace fz
