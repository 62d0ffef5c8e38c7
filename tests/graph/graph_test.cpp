/*
 * Feeds rows of notes, written by hand or drawn at random, to the graph builder and checks nodes
 * and edges as JSON text, so the order of edges and of fields is part of what is checked.
 * graph_from_rows gives a GraphData, graph_of_rows a compact graph that write_json streams, and
 * test::reference_graph a second answer; the three texts must agree. The table also spells out the
 * expected edges, which guards against a rule that builder and reference both get wrong. The last
 * test takes the longer way, from saved notes through build_graph.
 */
#include "graph/graph.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <random>

#include "graph/keywords.hpp"
#include "notes/notes.hpp"
#include "support/graph_reference.hpp"
#include "support/ok.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::graph {
namespace {

using Rows = std::vector<store::GraphNoteRow>;
using Edges = std::vector<GraphEdge>;

store::GraphNoteRow row(std::string id, std::string title, std::string body, std::string tags = "",
                        std::optional<std::string> folder = std::nullopt) {
  return {std::move(id), std::move(title), std::move(body), std::move(tags), std::move(folder)};
}

GraphEdge edge(std::string source, std::string target, std::string kind,
               std::optional<std::string> label = std::nullopt) {
  return {std::move(source), std::move(target), std::move(kind), std::move(label)};
}

std::string json_text(const GraphData& graph) {
  // ordered_json keeps keys in the order they were added, where plain json would sort them, so
  // equal text also means equal field order.
  return nlohmann::ordered_json(graph).dump();
}
// The command's reply, written from the compact graph.
std::string reply_text(const std::vector<store::GraphNoteRow>& rows) {
  std::string out;
  ipc::JsonWriter writer(out);
  write_json(writer, graph_of_rows(rows));
  return out;
}
std::string json_text(const Edges& edges) {
  return nlohmann::ordered_json(edges).dump();
}

// Notes titled "_…" that carry `tag`: no comparing rule applies to them.
Rows tagged(int count, const std::string& tag) {
  Rows rows;
  for (int k = 1; k <= count; ++k)
    rows.push_back(row("t" + std::to_string(k), "_" + std::to_string(k), "", tag));
  return rows;
}

// Pairs every earlier note with every later one, 8 notes giving 8 * 7 / 2 = 28 edges. The
// builder's shared-tag edges start at the lesser id whatever the row order, and "t10" is less than
// "t2" as text, so this list fits counts up to 9.
Edges all_pairs(int count, const std::string& tag) {
  Edges edges;
  for (int i = 1; i <= count; ++i) {
    for (int j = i + 1; j <= count; ++j) {
      edges.push_back(edge("t" + std::to_string(i), "t" + std::to_string(j), "shared-tag", tag));
    }
  }
  return edges;
}

// Keyword words "<prefix>01" … : four bytes each, no stop words.
std::string words(const std::string& prefix, int count, int from = 1) {
  std::string out;
  for (int k = from; k < from + count; ++k) {
    out += prefix + (k < 10 ? "0" : "") + std::to_string(k) + " ";
  }
  return out;
}

// Two notes sharing `shared` keywords, with `only_a` and `only_b` of their own.
Rows keyword_pair(int shared, int only_a, int only_b) {
  // The score is shared keywords over distinct keywords of both notes, and the two-byte titles add
  // none. With 3 shared and 17 on each side it is 3 / 37 = 8.1% and gives an edge; one more word
  // makes 3 / 38 = 7.9% and none, while 4 / 50 meets the limit of 8% exactly.
  return {row("a", "Xa", words("sa", shared) + words("ia", only_a)),
          row("b", "Xb", words("sa", shared) + words("jb", only_b))};
}

struct Case {
  std::string name;
  Rows rows;
  // In the order the builder must give them, wikilinks first, since the lists are compared as
  // text.
  Edges edges;
};

TEST(Graph, EdgeCasesGiveTheRulesEdgesAndMatchTheReference) {
  // Link text is cut at the bar, trimmed and matched with its letter case, so a title that starts
  // with a blank can't be reached. A tag joins pairs up to 8 notes and none at 9, and a pair gets
  // one edge, labelled with the first shared tag as listed: red, though blue sorts first. Labels
  // of continuation and related edges list shared words in sorted order, at most three and five.
  // Percentages are cut, not rounded: 7 / 8 gives 87%, and the garden pair, whose titles count
  // too, 3 / 7 = 42%.
  const Case cases[] = {
      {"one note", {row("a", "Alpha", "text")}, {}},
      {"link forms",
       {row("a", "Alpha", "[[Beta]] [[ Beta ]] [[Beta|the second]]"), row("b", "Beta", "")},
       {edge("a", "b", "wikilink")}},
      {"links that reach nothing",
       {row("a", "Alpha", "[[beta]] [[Beta|]] [[]] [[ ]] [Beta] [[Beta]"), row("b", "Beta", "")},
       {}},
      {"a link to a later row",
       {row("b", "Beta", ""), row("a", "Alpha", "[[Beta]]")},
       {edge("a", "b", "wikilink")}},
      {"self link", {row("a", "Alpha", "[[Alpha]]")}, {}},
      {"links both ways",
       {row("a", "Alpha", "[[Beta]]"), row("b", "Beta", "[[Alpha]]")},
       {edge("a", "b", "wikilink"), edge("b", "a", "wikilink")}},
      {"a title of two notes: the last row wins",
       {row("b1", "Beta", ""), row("b2", "Beta", ""), row("g", "Gamma", "[[Beta]]")},
       {edge("g", "b2", "wikilink")}},
      {"a link to the own title goes to the later note of that title",
       {row("b1", "Beta", "[[Beta]]"), row("b2", "Beta", "")},
       {edge("b1", "b2", "wikilink")}},
      {"a title beginning with a blank is no target",
       {row("a", " Beta", ""), row("b", "Alpha", "[[ Beta]]")},
       {}},
      {"a tag on 8 notes", tagged(8, "eight"), all_pairs(8, "eight")},
      {"a tag on 9 notes", tagged(9, "nine"), {}},
      {"two shared tags give one edge and block the comparing rules",
       {row("b", "One", "same words here", "red,blue"),
        row("a", "Two", "same words here", " red , blue ")},
       {edge("a", "b", "shared-tag", "red")}},
      {"a repeated tag",
       {row("a", "_a", "", "x,x"), row("b", "_b", "", "x")},
       {edge("a", "b", "shared-tag", "x")}},
      {"wikilinks never block a shared tag",
       {row("a", "_a", "[[_b]]", "x"), row("b", "_b", "", "x")},
       {edge("a", "b", "wikilink"), edge("a", "b", "shared-tag", "x")}},
      {"duplicate bodies up to case and white space",
       {row("a", "First", "Hello  World\tagain"), row("b", "Second", "hello world\n again ")},
       {edge("a", "b", "duplicate")}},
      {"blank bodies are no duplicates", {row("a", "First", "  "), row("b", "Second", "")}, {}},
      {"a quoted 16-byte title",
       {row("t", "Quarterly report", ""), row("q", "Other", "see the Quarterly report now")},
       {edge("q", "t", "references", "Quarterly report")}},
      {"the earlier note quotes the later",
       {row("q", "Other", "see the Quarterly report now"), row("t", "Quarterly report", "")},
       {edge("q", "t", "references", "Quarterly report")}},
      {"a quoted title in other letter case",
       {row("t", "Quarterly report", ""), row("q", "Other", "quarterly Report")},
       {}},
      {"an 8-byte title is never found",
       {row("t", "Abcdefgh", ""), row("q", "Other", "x Abcdefgh y")},
       {}},
      {"a 9-byte title is found",
       {row("t", "Abcdefghi", ""), row("q", "Other", "x Abcdefghi y")},
       {edge("q", "t", "references", "Abcdefghi")}},
      {"underscore and blank titles take no part in comparing",
       {row("u", "_Dup", "same body text"), row("c", "Copy", "same body text"),
        row("w", " \t", "same body text"), row("x", "_x", "[[Copy]] Copy", "k"),
        row("y", "   ", "", "k")},
       {edge("x", "c", "wikilink"), edge("x", "y", "shared-tag", "k")}},
      {"continuation in one folder",
       {row("a", "Project Alpha notes", "", "", "f1"),
        row("b", "Project Alpha budget", "", "", "f1")},
       {edge("a", "b", "continuation", "alpha, project")}},
      {"no continuation across folders",
       {row("a", "Project Alpha notes", "", "", "f1"),
        row("b", "Project Alpha budget", "", "", "f2")},
       {}},
      {"no continuation at the root",
       {row("a", "Project Alpha notes", ""), row("b", "Project Alpha budget", "")},
       {}},
      {"continuation names three words",
       {row("a", "Some long project plan list", "", "", "f"),
        row("b", "Long plan list project", "", "", "f")},
       {edge("a", "b", "continuation", "list, long, plan")}},
      {"related at 3 of 37",
       keyword_pair(3, 17, 17),
       {edge("a", "b", "related", "8% \u00b7 sa01, sa02, sa03")}},
      {"not related at 3 of 38", keyword_pair(3, 17, 18), {}},
      {"related at exactly 4 of 50",
       keyword_pair(4, 23, 23),
       {edge("a", "b", "related", "8% \u00b7 sa01, sa02, sa03, sa04")}},
      {"two shared keywords are never related", keyword_pair(2, 0, 1), {}},
      {"related names five keywords",
       keyword_pair(7, 0, 1),
       {edge("a", "b", "related", "87% \u00b7 sa01, sa02, sa03, sa04, sa05")}},
      {"the garden example",
       {row("a", "Garden", "plans tomatoes basil peppers"),
        row("b", "Kitchen", "tomatoes basil, peppers soup")},
       {edge("a", "b", "related", "42% \u00b7 basil, peppers, tomatoes")}},
      {"stop words and short words are no keywords",
       {row("a", "Aa", "would should could being abc"),
        row("b", "Bb", "being could, should would abc")},
       {}},
      {"a trashed note: a node without words that can still be linked",
       {row("t", "Trashed title words", "", "k"),
        row("a", "Alpha", "[[Trashed title words]]", "k")},
       {edge("a", "t", "wikilink"), edge("a", "t", "shared-tag", "k")}},
  };
  for (const Case& c : cases) {
    const GraphData graph = graph_from_rows(c.rows);
    EXPECT_EQ(json_text(graph.edges), json_text(c.edges)) << c.name;
    EXPECT_EQ(json_text(graph), json_text(test::reference_graph(c.rows))) << c.name;
    EXPECT_EQ(reply_text(c.rows), json_text(graph)) << c.name;
    EXPECT_EQ(graph.nodes.size(), c.rows.size()) << c.name;
  }
}

TEST(Graph, RecordsInTheirFieldOrder) {
  EXPECT_EQ(json_text(graph_from_rows({})), R"({"nodes":[],"edges":[]})");
  EXPECT_EQ(reply_text({}), R"({"nodes":[],"edges":[]})");
  // Tag parts are trimmed and blank ones dropped, but a repeat stays: " x, ,y,x " gives x, y, x.
  // The no-break space parts "two" from "words" and the link counts as a word, which makes three.
  const Rows rows = {row("a", "Alpha", " two\u00a0words [[Beta]]", " x, ,y,x ", "f"),
                     row("b", "Beta", "")};
  EXPECT_EQ(
      json_text(graph_from_rows(rows)),
      R"({"nodes":[{"id":"a","title":"Alpha","tags":["x","y","x"],"word_count":3,"folder_id":"f"},)"
      R"({"id":"b","title":"Beta","tags":[],"word_count":0,"folder_id":null}],)"
      R"("edges":[{"source":"a","target":"b","kind":"wikilink","label":null}]})");
}

// Random vaults built to meet every rule often: a small vocabulary, repeated and quoted titles,
// copies with changed case and spacing, a few folders and tags, trashed notes without a body.
// `rare_words` more words, drawn half the time, give keywords that few notes share.
Rows random_vault(unsigned seed, int count, int rare_words) {
  std::mt19937 random(seed);
  // n must be above 0, hence the checks for empty rows before a pick among them. A standard
  // distribution could give other numbers under another library, while the engine's own sequence
  // is fixed for a seed.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::string> vocabulary = {
      "the",      "and",     "with",   "would",  "Garden",  "garden", "plan",    "plans",
      "tomato",   "basil",   "pepper", "soup",   "kitchen", "budget", "project", "alpha",
      "beta",     "meeting", "notes",  "über",   "ÉCOLE",   "école",  "x-ray",   "it's",
      "data_set", "2026",    "q3",     "review", "draft",   "final",  "call"};
  for (int k = 0; k < 90; ++k) vocabulary.push_back("w" + std::to_string(k * 7919 % 1000));
  const auto common_words = static_cast<int>(vocabulary.size());
  for (int k = 0; k < rare_words; ++k) vocabulary.push_back("r" + std::to_string(k));
  const std::vector<std::optional<std::string>> folders = {std::nullopt, "f1", "f2", "f3"};
  std::vector<std::string> tags = {"all", "Work", "work"};
  // A note carries 1.5 tags on average, so 300 notes spread about 450 over 83 tags, some 5 on
  // each, close to the 8-note limit.
  for (int k = 0; k < 80; ++k) tags.push_back("t" + std::to_string(k));
  Rows rows;
  auto sentence = [&](int n) {
    std::string out;
    for (int k = 0; k < n; ++k) {
      const int word =
          rare_words > 0 && pick(2) ? common_words + pick(rare_words) : pick(common_words);
      // About one gap in nine is two blanks and a line feed, which hashing and word counting must
      // treat as a single gap.
      out += (k ? (pick(9) ? " " : "  \n") : "") + vocabulary[static_cast<std::size_t>(word)];
    }
    return out;
  };
  for (int n = 0; n < count; ++n) {
    char id[24];
    // Random ids sort differently from the rows, so an edge that should run by id but runs by row,
    // or the reverse, shows up.
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(random()));
    std::string title;
    switch (pick(10)) {
      case 0:
        title = "_" + sentence(2);
        break;
      case 1:
        title = pick(2) ? "  " : "";
        break;
      case 2:
        title = rows.empty() ? "solo" : rows[pick(static_cast<int>(rows.size()))].title;
        break;
      default:
        title = sentence(1 + pick(4));
    }
    std::string body = sentence(pick(40));
    if (pick(3) == 0 && !rows.empty()) {
      const auto& other = rows[pick(static_cast<int>(rows.size()))];
      // The first three are links, the fourth and the last are not, and the fifth quotes the bare
      // title for the references rule.
      static const char* forms[] = {"[[%s]]", "[[ %s ]]", "[[%s|shown]]", "[[%s|]]", "%s", "[[%s"};
      char link[512];
      std::snprintf(link, sizeof link, forms[pick(6)], other.title.c_str());
      body += std::string(" ") + link + " " + sentence(3);
    }
    if (pick(12) == 0 && !rows.empty()) {
      // Runs after the link step, so the copy replaces the whole body and takes over the other
      // note's links. The lower-cased, padded form must still count as a duplicate.
      body = rows[pick(static_cast<int>(rows.size()))].body;
      if (pick(2)) body = "  " + lower_case(body) + "\t";
    }
    std::string tag_text;
    for (int k = pick(4); k > 0; --k)
      tag_text += tags[pick(static_cast<int>(tags.size()))] + (pick(2) ? "," : " , ");
    // Cleared last, since the steps above could fill the body again; title and tags stay, as with
    // a trashed note.
    if (pick(15) == 0) body.clear();
    rows.push_back(row(id, title, body, tag_text, folders[pick(4)]));
  }
  return rows;
}

TEST(Graph, RandomVaultsMatchTheReference) {
  // Larger than one block of work per thread, so the blocks' edges must be put back in order.
  for (unsigned seed = 11; seed <= 12; ++seed) {
    const Rows rows = random_vault(seed, 800, seed == 12 ? 3000 : 0);
    EXPECT_EQ(reply_text(rows), json_text(test::reference_graph(rows))) << "seed " << seed;
  }
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const Rows rows = random_vault(seed, 300, seed > 4 ? 3000 : 0);
    const std::string expected = json_text(test::reference_graph(rows));
    EXPECT_EQ(json_text(graph_from_rows(rows)), expected) << "seed " << seed;
    EXPECT_EQ(reply_text(rows), expected) << "seed " << seed;
    std::map<std::string, int> kinds;
    for (const auto& e : graph_from_rows(rows).edges) ++kinds[e.kind];
    for (const char* kind :
         {"wikilink", "shared-tag", "duplicate", "references", "continuation", "related"}) {
      // Agreement proves nothing for a rule that never fires, so each seed must meet all six
      // kinds. A change to the vocabulary, the tags or the odds can break this without any fault
      // in the builder.
      EXPECT_GT(kinds[kind], 0) << "seed " << seed << " never meets " << kind;
    }
  }
}

TEST(Keywords, TokenizeContentHashAndWords) {
  // Words split at the apostrophe, hyphen and underscore, then those under four bytes and stop
  // words such as could and that go. Length counts bytes, not letters: ray is out, while été has
  // five bytes. The result is sorted by bytes without repeats, which puts été after große.
  EXPECT_EQ(tokenize_keywords("The GARDEN's x-ray_data, could Über-große 2026 été été\nthat"),
            (std::vector<std::string>{"2026", "data", "garden", "große", "été", "über"}));
  EXPECT_EQ(
      tokenize_keywords("With were BEEN being have does this that these those they them your from "
                        "will would should could doesn't"),
      (std::vector<std::string>{"doesn"}));
  EXPECT_EQ(title_words("Could This Work_Plan"),
            (std::vector<std::string>{"could", "plan", "this", "work"}));
  // White space runs count as one blank and those at the ends as nothing, but a gap still matters,
  // so "hello world" and "helloworld" differ.
  EXPECT_EQ(content_hash("Hello  World\n\tÉTÉ"), content_hash("hello world été"));
  EXPECT_NE(content_hash("hello world"), content_hash("helloworld"));
  EXPECT_EQ(content_hash(""), content_hash(" \n"));
  EXPECT_EQ(count_words(" a\u00a0b\u2003c  "), 3);
  EXPECT_EQ(count_words(""), 0);
}

// Text below 0x80 takes a shorter path than the full Unicode one; both must agree.
TEST(Keywords, AsciiPathsAgreeWithUnicode) {
  std::string all;
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  // One letter outside ASCII sends the whole text down the full path, while lower_case(all) takes
  // the short one; all starts with a zero byte, which must not end the text.
  EXPECT_EQ(lower_case(all + "\u00c9"), lower_case(all) + "\u00e9");
  for (int c = 0; c < 0x80; ++c) {
    const std::string text = std::string("a") + static_cast<char>(c) + "b";
    EXPECT_EQ(count_words(text), u_isUWhiteSpace(c) ? 2 : 1) << "code " << c;
  }
}

class GraphVaultTest : public test::VaultFixture {};

TEST_F(GraphVaultTest, TheOpenVaultsNotesInInsertionOrderTrashedOnesWithoutBody) {
  auto save = [](std::string title, std::string body, std::vector<std::string> tags = {}) {
    return test::ok(notes::save_note(
        *state_, {std::nullopt, std::move(title), std::move(body), std::nullopt, std::move(tags)}));
  };
  const std::string first =
      save("Garden plans", "<b>Tomatoes</b> basil peppers [[Kitchen soup]]", {"food"});
  const std::string second = save("Kitchen soup", "tomatoes basil peppers soup", {"food"});
  const std::string trashed = save("Old draft", "many words in the trashed body");
  // The note stays in the graph after deletion, but its six body words no longer count.
  ASSERT_TRUE(notes::delete_note(*state_, trashed));
  const Graph built = test::ok(build_graph(*state_));
  const GraphData graph = graph_data(built);
  ASSERT_EQ(graph.nodes.size(), 3u);
  EXPECT_EQ(graph.nodes[0].id, first);
  EXPECT_EQ(graph.nodes[0].word_count, 5);
  EXPECT_EQ(graph.nodes[2].id, trashed);
  EXPECT_EQ(graph.nodes[2].word_count, 0);
  auto rows = state_->with_session(
      [](vault::VaultSession* s) { return store::list_all_note_bodies_for_graph(s->db); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(json_text(graph), json_text(test::reference_graph(*rows)));
  std::string reply;
  ipc::JsonWriter writer(reply);
  write_json(writer, built);
  EXPECT_EQ(reply, json_text(graph));
  // The two live notes share enough keywords to be related, and the first names the title of the
  // second, but the shared tag already joins them and blocks those rules.
  ASSERT_EQ(graph.edges.size(), 2u);
  EXPECT_EQ(graph.edges[0].kind, "wikilink");
  EXPECT_EQ(graph.edges[1].kind, "shared-tag");

  // A fresh state has no open vault, so the result is an error and not an empty graph.
  vault::AppState locked;
  auto refused = build_graph(locked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "vault locked");
}

}  // namespace
}  // namespace quorvel::graph
