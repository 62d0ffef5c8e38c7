// Integration of concurrent changes between our own documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "crdt/document.hpp"
#include "crdt/update.hpp"

namespace quorvel::crdt {
namespace {

// ASSERT macros work only in functions that return void, so a failed decode is recorded with
// EXPECT and an empty update is returned to let the caller go on.
Update decoded(const Bytes& bytes) {
  auto update = decode_update(bytes);
  EXPECT_TRUE(update.has_value()) << (update ? "" : update.error().message());
  return update ? std::move(*update) : Update{};
}

// One way only: `to` names what it has through its state vector and receives the rest. A failed
// ASSERT here leaves this helper, not the test that called it.
void sync(Document& from, Document& to) {
  ASSERT_TRUE(to.apply(decoded(from.encode_state_as_update(to.state_vector()))));
}

TEST(CrdtIntegration, ConcurrentAppendsSortByClientInEveryDeliveryOrder) {
  Document base(1);
  base.insert("body", 0, u"start");
  const Bytes start = base.encode_state_as_update();
  std::vector<Bytes> changes;
  // Each peer starts from the same "start" and appends without seeing the others, so the three
  // items compete for one place. Client order 50, 100, 200 gives C, A, B, whatever order they
  // arrive in.
  for (auto [client, text] : {std::pair{50u, u" C"}, {100u, u" A"}, {200u, u" B"}}) {
    Document peer(client);
    ASSERT_TRUE(peer.apply(decoded(start)));
    // Taken before the insert, so that the encoded change holds this peer's own text and not
    // "start" again.
    const StateVector before = peer.state_vector();
    peer.insert("body", peer.length("body"), text);
    changes.push_back(peer.encode_state_as_update(before));
  }
  // next_permutation stops when it wraps round to sorted order, so the list must start sorted for
  // all six orders to be tried.
  std::vector<int> order = {0, 1, 2};
  do {
    Document reader(9);
    ASSERT_TRUE(reader.apply(decoded(start)));
    for (int i : order) ASSERT_TRUE(reader.apply(decoded(changes[static_cast<std::size_t>(i)])));
    EXPECT_EQ(reader.text("body"), u"start C A B");
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(CrdtIntegration, DeletingHalfASurrogatePairLeavesReplacementCharacters) {
  Document document(1);
  document.insert("body", 0, u"x\U0001F600y");
  ASSERT_EQ(document.length("body"), 4u);
  // The units are x, D83D, DE00, y. Removing unit 2 takes the low half, and the high half left
  // behind reads as U+FFFD.
  document.remove("body", 2, 1);
  EXPECT_EQ(document.text("body"), u"x\uFFFDy");
  Document reader(2);
  ASSERT_TRUE(reader.apply(decoded(document.encode_state_as_update())));
  EXPECT_EQ(reader.text("body"), u"x\uFFFDy");
}

TEST(CrdtIntegration, OutOfOrderChangesWaitAsPendingUntilTheirDependencyArrives) {
  Document writer(1);
  std::vector<Bytes> changes;
  for (const char16_t* piece : {u"one ", u"two ", u"three"}) {
    const StateVector before = writer.state_vector();
    writer.insert("body", writer.length("body"), piece);
    changes.push_back(writer.encode_state_as_update(before));
  }
  const StateVector before = writer.state_vector();
  writer.remove("body", 0, 4);
  changes.push_back(writer.encode_state_as_update(before));

  Document reader(2);
  // The deletion covers clocks 0 to 3 and "three" starts at clock 8, after two pieces of four
  // units. Neither can take effect in an empty reader, so both are held until "one " and "two "
  // fill clocks 0 to 7.
  ASSERT_TRUE(reader.apply(decoded(changes[3])));
  ASSERT_TRUE(reader.apply(decoded(changes[2])));
  EXPECT_TRUE(reader.has_pending());
  EXPECT_EQ(reader.text("body"), u"");
  ASSERT_TRUE(reader.apply(decoded(changes[0])));
  ASSERT_TRUE(reader.apply(decoded(changes[1])));
  EXPECT_FALSE(reader.has_pending());
  EXPECT_EQ(reader.text("body"), u"two three");
}

TEST(CrdtIntegration, InsertAfterDeletingEverythingGoesPastTheDeletedItems) {
  Document document(1);
  document.insert("body", 0, u"abc");
  document.set_client_id(2);
  document.begin();
  document.remove("body", 0, 3);
  // The visible length is 0 here, yet client 1's three deleted units are still in the sequence.
  // Indexes count visible units only, which is why the other peer's insert at 3 lands right after
  // "new".
  document.insert("body", 0, u"new");
  document.commit();
  Document other(3);
  ASSERT_TRUE(other.apply(decoded(document.encode_state_as_update())));
  other.insert("body", 3, u"!");
  sync(other, document);
  EXPECT_EQ(document.text("body"), u"new!");
}

TEST(CrdtIntegration, RandomConcurrentEditsConverge) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    // The engine's output for a seed is fixed by the standard, so the seed printed on failure is
    // enough to replay the run with the same build.
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<Document>> peers;
    for (std::uint64_t client : {3u, 1u, 2u}) peers.push_back(std::make_unique<Document>(client));
    for (int step = 0; step < 60; ++step) {
      Document& peer = *peers[random() % peers.size()];
      const std::uint64_t length = peer.length("body");
      switch (random() % 3) {
        case 0:
          peer.insert("body", random() % (length + 1), random() % 2 ? u"ab" : u"\U0001F600");
          break;
        case 1:
          if (length > 0) {
            const std::uint64_t at = random() % length;
            // The count stays within the text: with length 5 and position 4, min(3, 1) allows one
            // unit. Positions are units, so a removal can also cut an emoji in half.
            peer.remove("body", at, 1 + random() % std::min<std::uint64_t>(3, length - at));
          }
          break;
        default:
          sync(peer, *peers[random() % peers.size()]);
      }
    }
    // One pass over the ordered pairs is enough for three peers: the second has the first's edits
    // before it sends to the third, which then holds everything and sends it to both others.
    for (auto& a : peers) {
      for (auto& b : peers) {
        if (a != b) sync(*a, *b);
      }
    }
    for (auto& peer : peers) EXPECT_EQ(peer->text("body"), peers[0]->text("body")) << "seed " << seed;
    // A state read back is the same document, byte for byte.
    Document copy(99);
    ASSERT_TRUE(copy.apply(decoded(peers[0]->encode_state_as_update())));
    EXPECT_EQ(copy.encode_state_as_update(), peers[0]->encode_state_as_update()) << "seed " << seed;
  }
}

}  // namespace
}  // namespace quorvel::crdt
