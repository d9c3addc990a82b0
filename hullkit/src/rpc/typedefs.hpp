// Entity type declarations: the type model of method arguments and properties (`DataType`),
// the parser of one declaration, the alias file "scripts/entity_defs/alias.xml", and the fixed
// stream size of a type, by which client methods and properties are ordered.
//
// Declarations nest at most kMaxTypeNesting levels (an alias counts with its own depth), so
// a broken file fails with a text instead of exhausting the stack of the recursive parse and
// size walk. A use of an alias shares the alias's type and its size, worked out once: aliases
// built from earlier ones cost what their own declarations hold, not what they spell out.
// Budget: at most one type node per declared element, whatever the aliases expand to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "error/errors.hpp"
#include "error/result.hpp"

namespace hullkit {

inline constexpr std::uint32_t kMaxTypeNesting = 64;

enum class BaseType : std::uint8_t {
    UINT8,
    UINT16,
    UINT32,
    UINT64,
    INT8,
    INT16,
    INT32,
    INT64,
    FLOAT32,
    FLOAT64,  // 8 bytes in the size table; no type name produces it
    VECTOR2,
    VECTOR3,
    STRING,
    UNICODE_STRING,
    BLOB,
};

// What `type_fixed_size` gives a type without a fixed stream size.
inline constexpr std::uint64_t VARIABLE_SIZE = 65535;

// An owned value that copies deeply: the element of a container type.
template <class T>
class Owned {
  public:
    explicit Owned(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Owned(const Owned& other) : value_(std::make_unique<T>(*other.value_)) {}
    Owned(Owned&&) noexcept = default;
    Owned& operator=(const Owned& other) {
        value_ = std::make_unique<T>(*other.value_);
        return *this;
    }
    Owned& operator=(Owned&&) noexcept = default;

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }

  private:
    std::unique_ptr<T> value_;
};

struct DataType;

struct ArrayType {
    std::optional<std::uint64_t> count;
    Owned<DataType> element;
};

struct DictField;

struct FixedDictType {
    bool allow_none = false;
    std::vector<DictField> fields;
};

struct TupleType {
    Owned<DataType> element;
    std::uint64_t count = 0;
};

struct AliasType {
    std::string name;
    std::shared_ptr<const DataType> type;  // the alias table's own, shared by every use
    std::uint64_t fixed_size = 0;          // type_fixed_size of `type`
};

struct DataType {
    std::variant<BaseType, ArrayType, FixedDictType, TupleType, AliasType> value;
    std::uint32_t depth = 1;  // levels of declarations, aliased ones included
};

struct DictField {
    std::string name;
    DataType type;
};

// A declared alias: its type and that type's fixed stream size.
struct TypeAlias {
    std::shared_ptr<const DataType> type;
    std::uint64_t fixed_size = 0;
};

// Later declarations of a name replace earlier ones.
using TypeAliases = std::unordered_map<std::string, TypeAlias>;

// The base type a type name produces, compared exactly.
std::optional<BaseType> base_type_named(std::string_view name);
std::uint64_t base_type_size(BaseType type);

Result<DataType, GameDataError> parse_type_decl(const pugi::xml_node& node,
                                                const TypeAliases& aliases);
// The element text of the node, trimmed, as an unsigned decimal.
Result<std::uint64_t, GameDataError> parse_size_text(const pugi::xml_node& node);
// `nodes_made`, when given, receives the number of type nodes the declarations made.
Result<TypeAliases, GameDataError> load_type_aliases(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t* nodes_made = nullptr);
std::uint64_t type_fixed_size(const DataType& type);

}  // namespace hullkit
