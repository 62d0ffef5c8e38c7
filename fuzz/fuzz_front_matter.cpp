// libFuzzer target: any bytes as a Markdown file of an exchange folder. Reading its front matter
// and replacing its body never fail; the body read back is a tail of the text; a file rewritten
// with a new body keeps its keys and gives back exactly that body; the export's own file for
// the id and body read gives them back too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/front_matter.hpp"
#include "store/tags_text.hpp"

namespace {

using namespace quorvel::exchange;

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedNoteFile parsed = parse_note_file(text);
  require(text.ends_with(parsed.body));
  if (parsed.title) {
    for (const char c : *parsed.title) require(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
  }
  if (parsed.id) require(!parsed.id->empty());

  const std::string body = "new body\n---\nid: forged\n";
  const std::string rewritten = replace_note_body(text, body);
  const ParsedNoteFile again = parse_note_file(rewritten);
  require(again.body == body);
  require(again.id == parsed.id);
  require(again.title == parsed.title);
  require(again.tags == parsed.tags);

  if (parsed.id && parsed.title) {
    const std::string tags = quorvel::store::tags_from_front_matter(parsed.tags.value_or(""));
    const std::string exported = note_file_text({*parsed.id, *parsed.title, tags, "", 1}, parsed.body);
    const ParsedNoteFile back = parse_note_file(exported);
    require(back.body == parsed.body);
    require(back.id == parsed.id);
  }
  return 0;
}
