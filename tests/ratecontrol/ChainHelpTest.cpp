/*
 * Tests how a worker shares out the units of a step with others. An owner offers a step, owner and
 * helpers take stretches of it, and the owner waits until its own units and those the helpers
 * report as finished make up the whole. Open chains tell the helpers that more steps may come. The
 * last test runs all this on real threads and counts how often each unit was done.
 */
#include "ratecontrol/allocation/ChainHelp.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quarn_ostel_zi4dov_encoder {
namespace {

using testing::Each;

std::vector<uint32_t> UnitsOf(const ChainHelp::Stretch& stretch) {
  std::vector<uint32_t> units;
  for (const uint32_t unit : stretch.units) units.push_back(unit);
  return units;
}

TEST(ChainHelpTest, HandsOutAStepInStretchesUntilItIsGone) {
  ChainHelp help(2, 4);
  help.Offer(1, 77, 10);
  EXPECT_TRUE(help.AnyOffer());
  const auto first = help.Take(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->step, 77u);
  EXPECT_THAT(UnitsOf(*first), testing::ElementsAre(0, 1, 2, 3));
  const auto second = help.Take(1);
  const auto last = help.Take(1);
  ASSERT_TRUE(second && last);
  EXPECT_THAT(UnitsOf(*last), testing::ElementsAre(8, 9));
  EXPECT_FALSE(help.Take(1));
  EXPECT_FALSE(help.AnyOffer());
  EXPECT_FALSE(help.Take(0)) << "worker 0 has offered nothing";

  // The owner did the first two stretches, and a helper the last.
  EXPECT_FALSE(help.IsComplete(1, 8));
  help.Finish(1, *last);
  EXPECT_TRUE(help.IsComplete(1, 8));
}

TEST(ChainHelpTest, ANewStepStartsAfreshWithItsOwnDescription) {
  ChainHelp help(1, 3);
  help.Offer(0, 1, 5);
  ASSERT_TRUE(help.Take(0));
  help.Offer(0, 2, 4);
  // The three units taken from the first step must not count towards the second, which has four.
  EXPECT_FALSE(help.IsComplete(0, 3)) << "nothing of the new step is done";
  const auto stretch = help.Take(0);
  ASSERT_TRUE(stretch);
  EXPECT_EQ(stretch->step, 2u);
  EXPECT_THAT(UnitsOf(*stretch), testing::ElementsAre(0, 1, 2));
}

TEST(ChainHelpTest, ChainsAreOpenFromBeginToEnd) {
  ChainHelp help(3, 1);
  EXPECT_FALSE(help.AnyChainOpen());
  help.BeginChain();
  help.BeginChain();
  help.EndChain();
  EXPECT_TRUE(help.AnyChainOpen());
  help.EndChain();
  EXPECT_FALSE(help.AnyChainOpen());
}

// Every unit of every step is done once, and by a worker that was told which step it belongs to.
TEST(ChainHelpTest, HelpersDoEachUnitOnceAndForTheRightStep) {
  constexpr uint32_t kOwners = 2;
  constexpr uint32_t kHelpers = 3;
  constexpr uint32_t kSteps = 300;
  constexpr uint32_t kUnits = 37;
  ChainHelp help(kOwners + kHelpers, 2);
  // By owner, step and unit: how often it was done.
  std::vector<std::vector<std::atomic<int>>> done(kOwners);
  // Atomics can be neither copied nor moved, so a vector of the full size is built at once and
  // moved in as a whole.
  for (auto& steps : done) steps = std::vector<std::atomic<int>>(kSteps * kUnits);
  const auto doStretch = [&](uint32_t owner, const ChainHelp::Stretch& stretch) {
    // The step comes from the stretch itself, so a stretch with the wrong description would leave
    // some counts at 0 and others at 2.
    for (const uint32_t unit : stretch.units) ++done[owner][stretch.step * kUnits + unit];
  };
  // The chains open before any thread starts, or a helper could find none open and leave at once.
  for (uint32_t owner = 0; owner < kOwners; ++owner) help.BeginChain();

  std::vector<std::jthread> threads;
  for (uint32_t owner = 0; owner < kOwners; ++owner) {
    threads.emplace_back([&, owner] {
      for (uint32_t step = 0; step < kSteps; ++step) {
        help.Offer(owner, step, kUnits);
        uint32_t ownUnits = 0;
        while (const auto stretch = help.Take(owner)) {
          doStretch(owner, *stretch);
          ownUnits += stretch->units.size();
        }
        while (!help.IsComplete(owner, ownUnits)) std::this_thread::yield();
        // Once the step is complete, the owner must also see what the helpers wrote for it.
        for (uint32_t unit = 0; unit < kUnits; ++unit) {
          EXPECT_EQ(done[owner][step * kUnits + unit], 1) << "step " << step << ", unit " << unit;
        }
      }
      help.EndChain();
    });
  }
  for (uint32_t helper = 0; helper < kHelpers; ++helper) {
    threads.emplace_back([&] {
      while (help.AnyChainOpen()) {
        for (uint32_t owner = 0; owner < kOwners; ++owner) {
          while (const auto stretch = help.Take(owner)) {
            doStretch(owner, *stretch);
            // Finish comes after the work, as the owner may go on as soon as the last unit is
            // reported.
            help.Finish(owner, *stretch);
          }
        }
        std::this_thread::yield();
      }
    });
  }
  // Destroying the threads joins them, so the counts are final when they are read.
  threads.clear();
  for (const auto& steps : done) {
    EXPECT_THAT(std::vector<int>(steps.begin(), steps.end()), Each(1));
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
