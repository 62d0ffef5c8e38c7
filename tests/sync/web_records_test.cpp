/*
 * Checks how the web sync's JSON is read and written: vault blobs, decrypted note texts, pull
 * replies and the records of a push. A pull reply yields the vault as a string, which is parsed in
 * a second step, so the tests feed each reader separately. Records may come as objects or as
 * arrays in field order. The JSON parser beneath is tested too, in its copying form and in the one
 * that unescapes long strings over their own buffer; both must give equal trees, positions and
 * errors.
 */
#include <gtest/gtest.h>

#include "common/json_tree.hpp"
#include "sync/web/records.hpp"

namespace quorvel::sync {
namespace {

// Holds just the required fields; folderId and deletedAt may be left out.
constexpr const char* kNote = R"({"id":"n1","ciphertext":"c","nonce":"n","createdAt":1,"updatedAt":2})";

// The note is pasted in as raw text, so a case can also pass something that is no object, such as
// 5.
std::string vault_with_note(const std::string& note) { return R"({"notes":[)" + note + "]}"; }

TEST(WebRecords, VaultTextsReadOrFailWithTheReadersMessage) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: reads
  };
  // Positions count from the start of the whole text: for the missing updatedAt, 10 characters
  // come before the note and the note has 53, so column 63 is its closing brace. Known keys may
  // occur once, and a null counts as an occurrence, while unknown keys may repeat. Times must be
  // written as plain integers, so 1e3 is refused although its value is whole, and
  // 9223372036854775808 is one more than an i64 holds. An array record needs all seven elements,
  // even when the last would be null.
  const std::vector<Case> cases = {
      {"minimal note", vault_with_note(kNote), ""},
      {"null links and deletion", vault_with_note(R"({"id":"n","ciphertext":"c","nonce":"n","folderId":null,"createdAt":1,"updatedAt":2,"deletedAt":null})"), ""},
      {"negative time", vault_with_note(R"({"id":"n","ciphertext":"c","nonce":"n","createdAt":-5,"updatedAt":2})"), ""},
      {"unknown keys repeat", vault_with_note(R"({"x":1,"x":{"a":[1]},"id":"n","ciphertext":"c","nonce":"n","createdAt":1,"updatedAt":2})"), ""},
      {"no folders key", R"({"notes":[]})", ""},
      {"missing updatedAt", vault_with_note(R"({"id":"n","ciphertext":"c","nonce":"n","createdAt":1})"),
       "missing field `updatedAt` at line 1 column 63"},
      {"missing id names id first", vault_with_note(R"({"ciphertext":"c","createdAt":1,"updatedAt":2})"),
       "missing field `id`"},
      {"id twice", vault_with_note(R"({"id":"a","id":"b","ciphertext":"c","nonce":"n","createdAt":1,"updatedAt":2})"),
       "duplicate field `id`"},
      {"folderId null then again", vault_with_note(R"({"id":"a","folderId":null,"folderId":"f","ciphertext":"c","nonce":"n","createdAt":1,"updatedAt":2})"),
       "duplicate field `folderId`"},
      {"createdAt as text", vault_with_note(R"({"id":"n","ciphertext":"c","nonce":"n","createdAt":"1","updatedAt":2})"),
       "invalid type: string \"1\", expected i64"},
      {"createdAt with fraction", vault_with_note(R"({"id":"n","ciphertext":"c","nonce":"n","createdAt":1.5,"updatedAt":2})"),
       "invalid type: floating point `1.5`, expected i64"},
      {"createdAt with exponent", vault_with_note(R"({"id":"n","ciphertext":"c","nonce":"n","createdAt":1e3,"updatedAt":2})"),
       "expected i64"},
      {"createdAt beyond 64 bits", vault_with_note(R"({"id":"n","ciphertext":"c","nonce":"n","createdAt":9223372036854775808,"updatedAt":2})"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"createdAt null", vault_with_note(R"({"id":"n","ciphertext":"c","nonce":"n","createdAt":null,"updatedAt":2})"),
       "invalid type: null, expected i64"},
      {"note as a number", vault_with_note("5"), "invalid type: integer `5`, expected struct EncryptedNote"},
      {"folders null", R"({"folders":null})", "invalid type: null, expected a sequence"},
      {"vault as array of arrays", "[]", "expected struct VaultBlob"},
      {"notes twice", R"({"notes":[],"notes":[]})", "duplicate field `notes`"},
      {"positional note", vault_with_note(R"(["n","c","n",null,1,2,null])"), ""},
      {"positional note of six", vault_with_note(R"(["n","c","n",null,1,2])"),
       "invalid length 6, expected struct EncryptedNote with 7 elements"},
      {"positional folder of six", R"({"folders":[["f","c","n",null,1,2]]})",
       "invalid length 6, expected struct EncryptedFolder with 7 elements"},
      {"not JSON", "<html>", "expected value at line 1 column 1"},
      {"trailing bytes", R"({"notes":[]} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto blob = read_vault_blob(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(blob) << blob.error();
    } else {
      ASSERT_FALSE(blob);
      EXPECT_NE(blob.error().find(c.error), std::string::npos) << blob.error();
      // Errors must also say where they occurred, including those whose expected text above leaves
      // the place out.
      EXPECT_NE(blob.error().find(" at line "), std::string::npos) << blob.error();
    }
  }
}

TEST(WebRecords, MessagesQuotingRemoteTextStayValidUtf8) {
  // 0x82 is a UTF-8 continuation byte with no lead byte before it. The message quotes the value,
  // so the byte has to be replaced there or the message itself would be invalid UTF-8.
  auto blob = read_vault_blob(vault_with_note("{\"id\":\"n\",\"ciphertext\":\"c\",\"nonce\":\"n\",\"createdAt\":\"a\x82\",\"updatedAt\":2}"));
  ASSERT_FALSE(blob);
  EXPECT_NE(blob.error().find("string \"a\xEF\xBF\xBD\", expected i64"), std::string::npos) << blob.error();
}

TEST(WebRecords, NoteFieldsReadAsGiven) {
  // The folder is an object and the note an array, so one reply mixes both forms. The note's
  // elements stand for id, ciphertext, nonce, folderId, createdAt, updatedAt and deletedAt; "x" as
  // the nonce would reveal a swap with the ciphertext.
  auto blob = read_vault_blob(
      R"({"folders":[{"id":"f","ciphertext":"c","nonce":"n","parentId":"p","createdAt":3,"updatedAt":4,"deletedAt":0}],)"
      R"("notes":[["n","c","x","f",1,2,0]]})");
  ASSERT_TRUE(blob) << blob.error();
  ASSERT_EQ(blob->folders.size(), 1u);
  EXPECT_EQ(blob->folders[0].parent_id, "p");
  EXPECT_EQ(blob->folders[0].deleted_at, 0);  // zero counts as deleted
  ASSERT_EQ(blob->notes.size(), 1u);
  EXPECT_EQ(blob->notes[0].nonce, "x");
  EXPECT_EQ(blob->notes[0].folder_id, "f");
  EXPECT_EQ(blob->notes[0].updated_at, 2);
}

TEST(WebRecords, NotePlaintextReadsDefaultsAndRefusesWrongTypes) {
  // Missing fields give an empty title and no tags, and white space after the object is allowed.
  auto empty = read_note_plaintext("{}  \n");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->title, "");
  EXPECT_FALSE(empty->tags);

  auto full = read_note_plaintext(
      R"({"title":"T","content":"B\n\u00e9\ud83d\ude00","tags":[],"project":null,"proofTx":"tx","sortOrder":3,"sharedAs":null,"purchasedFrom":"x"})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->content, "B\n\xC3\xA9\xF0\x9F\x98\x80");
  // An empty list is kept apart from absent tags: the optional is set and holds nothing.
  ASSERT_TRUE(full->tags);
  EXPECT_TRUE(full->tags->empty());
  EXPECT_EQ(full->proof_tx, "tx");

  // Three elements are enough here, unlike the array form of notes and folders, where a short
  // array is an error.
  auto positional = read_note_plaintext(R"(["T","B",["a"]])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->tags, std::vector<std::string>{"a"});

  // A title may be missing but not null, and one wrong element in the tags refuses the whole text.
  for (const char* bad : {R"({"title":null})", R"({"tags":["a",1]})", R"({"tags":"a"})", R"({"title":"a"} x)",
                          R"("text")", R"({"tags":[null]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_note_plaintext(bad));
  }
}

TEST(WebRecords, PullRepliesGiveTheVaultText) {
  // A missing or null vault is a successful reading with no value, so a caller can tell "no vault"
  // from a broken reply.
  EXPECT_EQ(read_pull_response("{}").value(), std::nullopt);
  EXPECT_EQ(read_pull_response(R"({"vault":null,"message":"none"})").value(), std::nullopt);
  EXPECT_EQ(read_pull_response(R"({"vault":"{}","extra":[1]})").value(), "{}");
  // The vault text is handed on unparsed; whether it is JSON shows only when read_vault_blob gets
  // it.
  EXPECT_EQ(read_pull_response(R"({"vault":"not json"})").value(), "not json");
  EXPECT_FALSE(read_pull_response(R"({"vault":{}})"));
  EXPECT_FALSE(read_pull_response(R"({"vault":"a","vault":"b"})"));
  EXPECT_FALSE(read_pull_response("<html></html>"));
}

// Every value of a tree, depth first, with its kind and place: what two readings must agree on.
std::string flatten(const json::Value& v) {
  // Line and column are part of the output, so two trees with equal values still differ if one
  // reading lost count of its position.
  std::string out = std::to_string(static_cast<int>(v.kind)) + "@" + std::to_string(v.line) + ":" +
                    std::to_string(v.column) + "=" + v.text + ";";
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    // Keys run parallel to the items; where there are none, as in an array, only the values are
    // written.
    if (i < v.keys.size()) out += "key=" + v.keys[i] + ";";
    out += flatten(v.items[i]);
  }
  return out;
}

// A reply carrying a whole vault is unescaped over its own buffer; whatever it holds, that reading
// gives the same tree or the same error as the copying one.
TEST(WebRecords, LongStringsReadInPlaceAsTheyReadCopied) {
  std::string escaped;  // every kind of escape, a multi-byte character and a surrogate pair
  std::string plain;
  // Both strings grow in step, so plain is exactly what escaped must decode to.
  while (escaped.size() < 200 * 1024) {
    escaped += R"(\"id\":\"\\u00e9\" \/ \b\f\n\r\t \u00e9\ud83d\ude00 é )";
    plain += "\"id\":\"\\u00e9\" / \b\f\n\r\t \xC3\xA9\xF0\x9F\x98\x80 é ";
    escaped += std::string(977, 'x');
    plain += std::string(977, 'x');
  }
  const std::string small(1000, 's');
  // Unescaping in place makes the text shorter than its source, so several documents put more
  // input or an error after the long string: the positions reported there must still be those of
  // the original text. The short strings beside long ones make a single parse handle both sizes.
  const std::vector<std::pair<const char*, std::string>> documents = {
      {"vault reply", R"({"vault":")" + escaped + R"("})"},
      {"vault after other members", R"({"message":"hi","extra":[1,{"a":null}],"vault":")" + escaped + R"("})"},
      {"two long strings", R"([")" + escaped + R"(",")" + escaped + R"("])"},
      {"short before and after long", R"([")" + small + R"(",")" + escaped + R"(",")" + small + R"("])"},
      {"nested long string", R"({"a":[[{"b":")" + escaped + R"("}]]})"},
      {"one string alone", R"(")" + escaped + R"(")"},
      {"over several lines", "{\n  \"vault\" :\n  \"" + escaped + "\"\n}\n"},
      {"bad escape at the end", R"({"vault":")" + escaped + R"(\q"})"},
      {"control character inside", R"({"vault":")" + escaped + "\x01\"}"},
      {"unterminated", R"({"vault":")" + escaped},
      {"lone surrogate", R"({"vault":")" + escaped + R"(\ud800x"})"},
      {"trailing characters", R"({"vault":")" + escaped + R"("} x)"},
  };
  for (const auto& [name, text] : documents) {
    SCOPED_TRACE(name);
    auto copied = json::parse(text);
    // The text is const here, so the parser needs a copy of its own to write over.
    auto taken = json::parse_taking(text);
    // The streamed part is evaluated only when the two disagree, and then exactly one of them has
    // an error to read.
    ASSERT_EQ(copied.has_value(), taken.has_value()) << (copied ? taken.error() : copied.error());
    if (copied) {
      EXPECT_EQ(flatten(*copied), flatten(*taken));
    } else {
      EXPECT_EQ(copied.error(), taken.error());
    }
  }
  auto vault = read_pull_response(R"({"vault":")" + escaped + R"("})");
  ASSERT_TRUE(vault) << vault.error();
  // The loop above only shows that the two parsers agree; this compares the result with the known
  // plain text, which a mistake common to both would not survive.
  EXPECT_EQ(vault->value(), plain);
  auto repeated = read_pull_response(R"({"vault":")" + escaped + R"(","vault":"b"})");
  ASSERT_FALSE(repeated);
  EXPECT_NE(repeated.error().find("duplicate field `vault`"), std::string::npos) << repeated.error();
}

// Plain runs are looked at several bytes at a time, so the byte that ends a run is put at every
// place in a word, among the plain bytes nearest to the special ones (space, DEL, UTF-8).
TEST(WebRecords, AStringRunEndsAtItsFirstQuoteBackslashOrControlByte) {
  // "!" and "#" are the neighbours of the quote (0x21 and 0x23 around 0x22), "[" and "]" those of
  // the backslash, and the space is the first byte above the control range. 0x80 and 0xFF are not
  // valid UTF-8 here, yet the parser must pass them through unchanged. The literal is split so
  // that "a" is not read as part of \xFF.
  const std::string filler = " \x7F\xC3\xA9~!#[]\x80\xFF" "abcdefghij";
  const std::string tail(70 * 1024, 't');  // long enough to be read in place
  // Runs up to and including the full length, so the special byte also comes after the whole
  // filler.
  for (std::size_t at = 0; at <= filler.size(); ++at) {
    const std::string before = filler.substr(0, at);
    SCOPED_TRACE(at);
    for (bool in_place : {false, true}) {
      const auto parse = [&](const std::string& text) {
        return in_place ? json::parse_taking(text) : json::parse(text);
      };
      const std::string rest = in_place ? tail : "x";
      auto quoted = parse("[\"" + before + "\",\"" + rest + "\"]");
      ASSERT_TRUE(quoted) << quoted.error();
      EXPECT_EQ(quoted->items.at(0).text, before);
      EXPECT_EQ(quoted->items.at(1).text, rest);
      // The run now ends at a backslash, and the escaped quote after the newline must not close
      // the string.
      auto escaped = parse("\"" + before + "\\n\\\"" + rest + "\"");
      ASSERT_TRUE(escaped) << escaped.error();
      EXPECT_EQ(escaped->text, before + "\n\"" + rest);
      // Appending a char keeps even the zero byte in the std::string, where a C string would end.
      // With at = 3 the quote is column 1, the filler fills columns 2 to 4 and the control byte is
      // column 5; columns count bytes, since the filler may be cut inside a character.
      for (char control : {'\0', '\x01', '\x1F'}) {
        auto refused = parse("\"" + before + control + rest + "\"");
        ASSERT_FALSE(refused);
        // The column counts the opening quote and the control character itself.
        EXPECT_EQ(refused.error(), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                       std::to_string(at + 2));
      }
    }
  }
}

TEST(WebRecords, WrittenRecordsAreCompactWithEveryKeyInOrder) {
  EXPECT_EQ(write_push_note_plaintext({"T", "a\"b\\\n\x01 é", std::nullopt, "h", std::nullopt, std::nullopt}),
            R"({"title":"T","content":"a\"b\\\n\u0001 é","purchasedFrom":null,"proofTx":null,"proofHash":"h",)"
            R"("sortOrder":null,"sharedAs":null,"tags":null,"project":null})");
  EXPECT_EQ(write_push_note_plaintext({"", "", "tx", std::nullopt, std::vector<std::string>{"a", "b"}, "p"}),
            R"({"title":"","content":"","purchasedFrom":null,"proofTx":"tx","proofHash":null,)"
            R"("sortOrder":null,"sharedAs":null,"tags":["a","b"],"project":"p"})");
  EXPECT_EQ(write_push_blob({PushNoteRow{"n", "c", "x", std::nullopt, -1, 2}},
                            {PushFolderRow{"f", "c", "x", "p", 3, 4}}),
            R"({"notes":[{"id":"n","ciphertext":"c","nonce":"x","folderId":null,"createdAt":-1,"updatedAt":2}],)"
            R"("folders":[{"id":"f","ciphertext":"c","nonce":"x","parentId":"p","createdAt":3,"updatedAt":4}],)"
            R"("profile":null})");
  // With nothing to push, the lists are still written as empty arrays, not left out or set to
  // null.
  EXPECT_EQ(write_push_blob({}, {}), R"({"notes":[],"folders":[],"profile":null})");
}

}  // namespace
}  // namespace quorvel::sync
