#include "exchange/import_manifest.hpp"

#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "exchange/folder_fd.hpp"
#include "exchange/layout.hpp"
#include "exchange/names.hpp"

namespace quorvel::exchange {
namespace {

// Reads the manifest straight into the table, without building a document of it first: a
// large vault's manifest would otherwise be held twice over.
class ManifestReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Manifest table;
  bool top_is_object = false;

  bool null() override { return scalar(0); }
  bool boolean(bool) override { return scalar(0); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override {
    // Beyond the signed range counts as no number.
    return scalar(value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())
                      ? 0
                      : static_cast<std::int64_t>(value));
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(0); }
  bool string(string_t& value) override {
    scalar(0);
    if (stack_.size() == 2 && in_entry() && field_ == "file_path") table[id_].file_path = std::move(value);
    return true;
  }
  bool binary(binary_t&) override { return scalar(0); }
  bool start_object(std::size_t) override { return open('o'); }
  bool start_array(std::size_t) override { return open('a'); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (stack_.size() == 1) {
      id_ = name;
    } else if (stack_.size() == 2) {
      field_ = name;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A member of the top object that is not an object still names a note, with V = F = 0.
  bool scalar(std::int64_t value) {
    if (stack_.size() == 1 && top_is_object) table[id_] = {};
    if (stack_.size() == 2 && in_entry()) set_field(value);
    return true;
  }
  bool open(char kind) {
    if (stack_.empty()) top_is_object = kind == 'o';
    if (stack_.size() == 1 && top_is_object) table[id_] = {};
    if (stack_.size() == 2 && in_entry()) set_field(0);
    stack_.push_back(kind);
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  bool in_entry() const { return top_is_object && stack_[1] == 'o'; }
  void set_field(std::int64_t value) {
    auto& entry = table[id_];
    if (field_ == "vault_updated_at_at_export") entry.vault_updated_at = value;
    if (field_ == "file_mtime_at_export") entry.file_mtime = value;
    if (field_ == "file_path") entry.file_path.reset();  // a string sets it again
  }

  std::vector<char> stack_;
  std::string id_;
  std::string field_;
};

}  // namespace

Manifest read_manifest(int target) {
  auto file = read_regular_file_at(target, std::string(kManifestName));
  if (!file || !is_valid_utf8(file->bytes)) return {};
  ManifestReader reader;
  const bool parsed = nlohmann::json::sax_parse(file->bytes, &reader);
  if (!parsed || !reader.top_is_object) return {};
  return std::move(reader.table);
}

}  // namespace quorvel::exchange
