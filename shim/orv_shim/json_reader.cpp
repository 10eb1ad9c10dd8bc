// The request reader behind json_reader.h, over nlohmann-json, which keeps member order.
#include "json_reader.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <iterator>
#include <new>

using Json = nlohmann::ordered_json;

// Parses a request text into one heap-held JSON tree and answers questions about it through opaque
// node pointers that C code can pass around. A node is the address of a value inside that tree,
// not an allocation of its own, so dropping the document ends its nodes and strings together. The
// accessors turn the pointer back, check it for null and for its kind, and give a neutral answer
// on a mismatch, so lookups can be chained and tested once at the end.
struct orv_pdf_json {
  Json value;
};

namespace {

// The cast is sound only because as_node makes nodes from Json addresses alone; a pointer to
// anything else would be misread.
const Json* as_json(const orv_pdf_json_node* node) { return reinterpret_cast<const Json*>(node); }
const orv_pdf_json_node* as_node(const Json* json) { return reinterpret_cast<const orv_pdf_json_node*>(json); }

}  // namespace

extern "C" {

orv_pdf_json* orv_pdf_json_parse(const char* text) {
  if (text == nullptr) return nullptr;
  // The final false turns parse errors into a discarded value, so bad syntax raises no C++
  // exception towards the C caller.
  Json value = Json::parse(text, text + std::strlen(text), nullptr, false);
  if (value.is_discarded()) return nullptr;
  return new (std::nothrow) orv_pdf_json{std::move(value)};
}

void orv_pdf_json_drop(orv_pdf_json* json) { delete json; }

const orv_pdf_json_node* orv_pdf_json_root(const orv_pdf_json* json) { return json ? as_node(&json->value) : nullptr; }

int orv_pdf_json_type(const orv_pdf_json_node* node) {
  const Json* j = as_json(node);
  if (j == nullptr) return -1;
  if (j->is_boolean()) return ORV_JSON_BOOL;
  if (j->is_number()) return ORV_JSON_NUMBER;
  if (j->is_string()) return ORV_JSON_STRING;
  if (j->is_array()) return ORV_JSON_ARRAY;
  if (j->is_object()) return ORV_JSON_OBJECT;
  return ORV_JSON_NULL;
}

int orv_pdf_json_size(const orv_pdf_json_node* node) {
  const Json* j = as_json(node);
  if (j == nullptr || !(j->is_array() || j->is_object())) return 0;
  return static_cast<int>(j->size() > 0x7fffffff ? 0x7fffffff : j->size());
}

const orv_pdf_json_node* orv_pdf_json_at(const orv_pdf_json_node* node, int index) {
  const Json* j = as_json(node);
  if (j == nullptr || index < 0 || !(j->is_array() || j->is_object()) || static_cast<std::size_t>(index) >= j->size())
    return nullptr;
  if (j->is_array()) return as_node(&(*j)[static_cast<std::size_t>(index)]);
  // Members have no positional subscript, so the iterator steps from the first one in written
  // order.
  auto it = j->begin();
  std::advance(it, index);
  return as_node(&*it);
}

const char* orv_pdf_json_key_at(const orv_pdf_json_node* node, int index) {
  const Json* j = as_json(node);
  if (j == nullptr || index < 0 || !j->is_object() || static_cast<std::size_t>(index) >= j->size()) return nullptr;
  auto it = j->begin();
  std::advance(it, index);
  return it.key().c_str();
}

const orv_pdf_json_node* orv_pdf_json_get(const orv_pdf_json_node* node, const char* key) {
  const Json* j = as_json(node);
  if (j == nullptr || !j->is_object()) return nullptr;
  auto it = j->find(key);
  return it == j->end() ? nullptr : as_node(&*it);
}

const char* orv_pdf_json_string(const orv_pdf_json_node* node) {
  const Json* j = as_json(node);
  // The reference avoids a copy, whose characters would be gone on return.
  return j != nullptr && j->is_string() ? j->get_ref<const std::string&>().c_str() : nullptr;
}

double orv_pdf_json_number(const orv_pdf_json_node* node) {
  // A genuine 0 looks the same as a wrong kind; callers that care ask for the type too, as
  // check_layer does.
  const Json* j = as_json(node);
  return j != nullptr && j->is_number() ? j->get<double>() : 0.0;
}

}  // extern "C"
