#pragma once

#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// AMF3, the binary object serialisation of the mobile runtime: a reader for every form it allows
/// (string, trait and object references included) and a writer.
namespace platform::amf3 {

struct Node;
struct Array;
struct Object;
struct ByteArray;
struct VectorInt;
struct VectorUint;
struct VectorDouble;
struct VectorObject;
struct Dictionary;

/// One AMF3 value. Scalars and texts are held by value; arrays, objects, byte arrays, vectors and
/// dictionaries are shared nodes, so two references to one node in the bytes give the same node.
/// A reference back to an enclosing node (a cycle) is held weakly: it lives as long as the value
/// that encloses it.
class Value {
public:
    enum class Type {
        Undefined,
        Null,
        Boolean,
        Integer,
        Double,
        String,
        XmlDocument,
        Date,
        Array,
        Object,
        Xml,
        ByteArray,
        VectorInt,
        VectorUint,
        VectorDouble,
        VectorObject,
        Dictionary,
    };

    Value() = default; // undefined
    static Value null();
    static Value boolean(bool value);
    /// Values outside the 29-bit range are written as doubles.
    static Value integer(int32_t value);
    static Value number(double value);
    static Value string(std::string text);
    static Value xmlDocument(std::string text);
    static Value xml(std::string text);
    static Value date(double millisecondsSinceEpoch);
    static Value array(std::shared_ptr<Array> node);
    static Value object(std::shared_ptr<Object> node);
    static Value byteArray(std::shared_ptr<ByteArray> node);
    static Value vectorInt(std::shared_ptr<VectorInt> node);
    static Value vectorUint(std::shared_ptr<VectorUint> node);
    static Value vectorDouble(std::shared_ptr<VectorDouble> node);
    static Value vectorObject(std::shared_ptr<VectorObject> node);
    static Value dictionary(std::shared_ptr<Dictionary> node);

    Type type() const { return kind; }
    bool isString() const { return kind == Type::String; }

    /// Scalars: false, 0 or 0.0 when the value is of another type.
    bool asBoolean() const { return kind == Type::Boolean && numberValue != 0; }
    int32_t asInteger() const { return kind == Type::Integer ? static_cast<int32_t>(numberValue) : 0; }
    /// Integers and doubles as a number; a date as its milliseconds since 1970.
    double asNumber() const;
    /// The text of a string, an XML document or an XML value; empty for other types.
    const std::string& text() const { return textValue; }

    /// The shared node, or null when the value is of another type (or a cycle's enclosing node is gone).
    Array* array() const;
    Object* object() const;
    ByteArray* byteArray() const;
    VectorInt* vectorInt() const;
    VectorUint* vectorUint() const;
    VectorDouble* vectorDouble() const;
    VectorObject* vectorObject() const;
    Dictionary* dictionary() const;
    /// The node of any node type, for identity.
    Node* node() const;

private:
    friend class Reader;
    Value(Type type, std::shared_ptr<Node> node)
        : kind(type)
        , payload(std::move(node))
    {
    }
    /// The same node, held weakly.
    Value weakened() const;

    Type kind = Type::Undefined;
    double numberValue = 0;
    std::string textValue;
    std::shared_ptr<Node> payload;
    std::weak_ptr<Node> weakNode;
};

using Members = std::vector<std::pair<std::string, Value>>;

struct Node {
    virtual ~Node() = default;
};

struct Array : Node {
    Members associative;
    std::vector<Value> dense;
};

struct Object : Node {
    std::string className; // empty for an anonymous object
    bool dynamic = true;
    Members sealedMembers;
    Members dynamicMembers;
    /// Only the externalizable classes the reader knows (flex.messaging.io.ArrayCollection and
    /// flex.messaging.io.ObjectProxy), whose external form is one value.
    bool externalizable = false;
    Value external;

    /// The member of that name: sealed first, then the last dynamic one; null when absent.
    const Value* member(std::string_view name) const;
};

struct ByteArray : Node {
    std::vector<uint8_t> bytes;
};

struct VectorInt : Node {
    bool fixed = false;
    std::vector<int32_t> items;
};

struct VectorUint : Node {
    bool fixed = false;
    std::vector<uint32_t> items;
};

struct VectorDouble : Node {
    bool fixed = false;
    std::vector<double> items;
};

struct VectorObject : Node {
    bool fixed = false;
    std::string typeName; // empty for Vector.<*>
    std::vector<Value> items;
};

struct Dictionary : Node {
    bool weakKeys = false;
    std::vector<std::pair<Value, Value>> entries;
};

/// Deeper nesting than this is refused by the reader and the writer.
constexpr int MAX_DEPTH = 128;

/// Reads one value from the start of the bytes; trailing bytes are left unread. `consumed`, when
/// given, receives the length of the value. Malformed bytes give an error.
Result<Value> decode(std::span<const uint8_t> bytes, size_t* consumed = nullptr);
/// Writes one value, using string, trait and object references where AMF3 allows them.
Result<std::vector<uint8_t>> encode(const Value& value);

/// Text members of one object, in their order.
using StringObject = std::vector<std::pair<std::string, std::string>>;

/// An anonymous dynamic object whose members are the texts, every string written inline.
/// Members with an empty name cannot be written as dynamic members and are left out (and logged).
std::vector<uint8_t> encodeStringObject(const StringObject& members);
/// The members of the object at the start of the bytes whose values are strings (sealed first,
/// then dynamic; a later member of the same name replaces an earlier one). Members of other types
/// are skipped; a value that is not an object is an error; trailing bytes are allowed.
Result<StringObject> decodeStringObject(std::span<const uint8_t> bytes);

}
