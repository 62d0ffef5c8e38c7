#include "sync/web/merge.hpp"

namespace quorvel::sync {
namespace {

void append_lines(std::string& out, std::string_view text) {
  out += text;
  if (!text.empty() && text.back() != '\n') out += '\n';
}

// The markers git writes for a conflict, with the labels of the web merge.
std::string whole_text_conflict(std::string_view ours, std::string_view theirs) {
  std::string text = "<<<<<<< ";
  text += exchange::kWebOursLabel;
  text += '\n';
  append_lines(text, ours);
  text += "=======\n";
  append_lines(text, theirs);
  text += ">>>>>>> ";
  text += exchange::kWebTheirsLabel;
  text += '\n';
  return text;
}

}  // namespace

Merged merge_web_bodies(Env& env, std::string_view base, std::string_view ours, std::string_view theirs) {
  auto merged = exchange::git_merge_bodies(env, base, ours, theirs);
  if (merged) return std::move(*merged);
  return Merged{whole_text_conflict(ours, theirs), true};
}

}  // namespace quorvel::sync
