/*
 * Converts between AMF3 bytes and a tree of Value objects in both directions. decode runs a Reader
 * that recurses through readValue, and encode runs a Writer that recurses through writeValue. Each
 * side numbers strings, objects and traits in the order they appear in the stream, so a change to
 * when one side takes a slot must be matched on the other or references will resolve to the wrong
 * entry. The first failure is stored as a message and false travels back up the recursion until
 * decode or encode turns it into an Error. encodeStringObject produces its flat string-to-string
 * object without a Writer, while decodeStringObject goes through decode and keeps the text
 * members.
 */
#include "Amf3.h"

#include "Log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace platform::amf3 {

namespace {

    /// AMF3's variable-length 29-bit integer: 7 bits a byte with a continuation bit, the fourth byte whole.
    void appendU29(std::vector<uint8_t>& out, uint32_t value)
    {
        // The value must not exceed MAX_U29, because higher bits are lost in the casts to a byte.
        // For example 300 takes the two-byte form: 300 >> 7 is 2, giving 0x82, and the low seven
        // bits give 0x2C.
        if (value < 0x80) {
            out.push_back(uint8_t(value));
        } else if (value < 0x4000) {
            out.push_back(uint8_t(value >> 7 | 0x80));
            out.push_back(uint8_t(value & 0x7F));
        } else if (value < 0x200000) {
            out.push_back(uint8_t(value >> 14 | 0x80));
            out.push_back(uint8_t((value >> 7 & 0x7F) | 0x80));
            out.push_back(uint8_t(value & 0x7F));
        } else {
            // The shifts are 22, 15 and 8 rather than multiples of 7 because the last byte carries
            // eight bits, so 7 + 7 + 7 + 8 makes up the 29.
            out.push_back(uint8_t(value >> 22 | 0x80));
            out.push_back(uint8_t((value >> 15 & 0x7F) | 0x80));
            out.push_back(uint8_t((value >> 8 & 0x7F) | 0x80));
            out.push_back(uint8_t(value & 0xFF));
        }
    }

    enum Marker : uint8_t {
        UndefinedMarker = 0x00,
        NullMarker = 0x01,
        FalseMarker = 0x02,
        TrueMarker = 0x03,
        IntegerMarker = 0x04,
        DoubleMarker = 0x05,
        StringMarker = 0x06,
        XmlDocumentMarker = 0x07,
        DateMarker = 0x08,
        ArrayMarker = 0x09,
        ObjectMarker = 0x0A,
        XmlMarker = 0x0B,
        ByteArrayMarker = 0x0C,
        VectorIntMarker = 0x0D,
        VectorUintMarker = 0x0E,
        VectorDoubleMarker = 0x0F,
        VectorObjectMarker = 0x10,
        DictionaryMarker = 0x11,
    };

    constexpr uint32_t MAX_U29 = (1u << 29) - 1;
    constexpr uint32_t MAX_LENGTH = (1u << 28) - 1; // a length or index shares the U29 with a flag bit
    // An AMF3 integer is a signed 29-bit number, so the range is -268435456 to 268435455. The
    // writer sends an integer outside it as a double.
    constexpr int32_t MIN_INTEGER = -(1 << 28);
    constexpr int32_t MAX_INTEGER = (1 << 28) - 1;

    // An externalizable class defines its own body format, so it can be handled only if that
    // format is known. For these two names, Reader and Writer treat the body as one nested AMF3
    // value; adding a name here makes both sides assume the same.
    bool isKnownExternalizable(std::string_view className)
    {
        return className == "flex.messaging.io.ArrayCollection"
            || className == "flex.messaging.io.ObjectProxy";
    }

    // The type check is what makes the static_cast valid, which relies on the factories below
    // pairing each Type with its own node class. The result is null on a type mismatch, and also
    // when the value's weak link has expired.
    template <typename T> T* nodeAs(const Value& value, Value::Type type)
    {
        return value.type() == type ? static_cast<T*>(value.node()) : nullptr;
    }

}

Value Value::null()
{
    Value value;
    value.kind = Type::Null;
    return value;
}

Value Value::boolean(bool flag)
{
    Value value;
    value.kind = Type::Boolean;
    value.numberValue = flag ? 1 : 0;
    return value;
}

Value Value::integer(int32_t number)
{
    Value value;
    value.kind = Type::Integer;
    value.numberValue = number;
    return value;
}

Value Value::number(double number)
{
    Value value;
    value.kind = Type::Double;
    value.numberValue = number;
    return value;
}

Value Value::string(std::string text)
{
    Value value;
    value.kind = Type::String;
    value.textValue = std::move(text);
    return value;
}

// Goes through string() so the text lands in the same field, then changes only the kind; text()
// therefore serves strings and both XML types alike.
Value Value::xmlDocument(std::string text)
{
    Value value = string(std::move(text));
    value.kind = Type::XmlDocument;
    return value;
}

Value Value::xml(std::string text)
{
    Value value = string(std::move(text));
    value.kind = Type::Xml;
    return value;
}

// The time shares numberValue with the numeric kinds, which is why asNumber can return it for a
// Date.
Value Value::date(double millisecondsSinceEpoch)
{
    Value value;
    value.kind = Type::Date;
    value.numberValue = millisecondsSinceEpoch;
    return value;
}

// The value shares ownership of the node, so the caller can keep its own pointer and go on filling
// the node afterwards. The Reader depends on this to register a container before its children are
// read.
Value Value::array(std::shared_ptr<Array> node) { return { Type::Array, std::move(node) }; }
Value Value::object(std::shared_ptr<Object> node) { return { Type::Object, std::move(node) }; }
Value Value::byteArray(std::shared_ptr<ByteArray> node) { return { Type::ByteArray, std::move(node) }; }
Value Value::vectorInt(std::shared_ptr<VectorInt> node) { return { Type::VectorInt, std::move(node) }; }
Value Value::vectorUint(std::shared_ptr<VectorUint> node) { return { Type::VectorUint, std::move(node) }; }
Value Value::vectorDouble(std::shared_ptr<VectorDouble> node)
{
    return { Type::VectorDouble, std::move(node) };
}
Value Value::vectorObject(std::shared_ptr<VectorObject> node)
{
    return { Type::VectorObject, std::move(node) };
}
Value Value::dictionary(std::shared_ptr<Dictionary> node) { return { Type::Dictionary, std::move(node) }; }

// Kinds outside the three listed give 0, including a Boolean, even though it stores 1 or 0 in the
// same field.
double Value::asNumber() const
{
    switch (kind) {
    case Type::Integer:
    case Type::Double:
    case Type::Date:
        return numberValue;
    default:
        return 0;
    }
}

// Returns a plain pointer without ownership. For a weak value the locked shared_ptr is gone when
// the call returns, so the pointer is good only while some other owner keeps the node alive.
Node* Value::node() const
{
    if (payload) return payload.get();
    // The enclosing node of a cycle is owned by its parent chain; the lock only checks it still is.
    return weakNode.lock().get();
}

// Makes a copy that points at the same node without owning it. A child that refers back to its
// container must hold such a copy, or the container would keep itself alive and never be freed. A
// value without an owning pointer, whether a scalar or already weak, comes back unchanged.
Value Value::weakened() const
{
    if (!payload) return *this;
    Value value = *this;
    value.weakNode = payload;
    value.payload.reset();
    return value;
}

Array* Value::array() const { return nodeAs<Array>(*this, Type::Array); }
Object* Value::object() const { return nodeAs<Object>(*this, Type::Object); }
ByteArray* Value::byteArray() const { return nodeAs<ByteArray>(*this, Type::ByteArray); }
VectorInt* Value::vectorInt() const { return nodeAs<VectorInt>(*this, Type::VectorInt); }
VectorUint* Value::vectorUint() const { return nodeAs<VectorUint>(*this, Type::VectorUint); }
VectorDouble* Value::vectorDouble() const { return nodeAs<VectorDouble>(*this, Type::VectorDouble); }
VectorObject* Value::vectorObject() const { return nodeAs<VectorObject>(*this, Type::VectorObject); }
Dictionary* Value::dictionary() const { return nodeAs<Dictionary>(*this, Type::Dictionary); }

// Sealed members win over dynamic ones of the same name. The dynamic list may hold duplicates,
// since the reader appends each one it meets, and searching from the back makes the latest count.
// The pointer refers into the object's own lists, so changing those lists can invalidate it.
const Value* Object::member(std::string_view name) const
{
    for (auto& [key, value] : sealedMembers)
        if (key == name) return &value;
    for (auto it = dynamicMembers.rbegin(); it != dynamicMembers.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

// Reads outside bytes. Every length and count is checked against the bytes that remain before
// anything is allocated, and what references copy is charged to a budget, so a small input can
// neither overrun the buffer nor blow up into a giant value.
class Reader {
public:
    // Holds a view of the bytes, which must outlive the reader. The budget for reference copies is
    // 16 MiB or sixteen times the input, whichever is larger: 100 KB of input gets 16 MiB, 2 MiB
    // gets 32 MiB.
    explicit Reader(std::span<const uint8_t> bytes)
        : source(bytes)
        , budget(std::max<size_t>(16u << 20, bytes.size() * 16))
    {
    }

    bool readValue(Value& out, int depth)
    {
        // The recursion uses the call stack, so the depth limit stops deeply nested input from
        // exhausting it. Each container passes depth + 1 to its children.
        if (depth > MAX_DEPTH) return fail("values nested too deeply");
        uint8_t marker = 0;
        if (!readByte(marker)) return false;
        switch (marker) {
        case UndefinedMarker:
            out = Value();
            return true;
        case NullMarker:
            out = Value::null();
            return true;
        case FalseMarker:
        case TrueMarker:
            out = Value::boolean(marker == TrueMarker);
            return true;
        // The U29 is unsigned on the wire. Shifting left by 3 moves bit 28 into the sign position
        // and the shift back copies it down: 0x1FFFFFFF becomes 0xFFFFFFF8 and then -1, while
        // 0x10000000 becomes -268435456.
        case IntegerMarker: {
            uint32_t bits = 0;
            if (!readU29(bits)) return false;
            // Sign-extend the 29-bit value.
            int32_t number = static_cast<int32_t>(bits << 3) >> 3;
            out = Value::integer(number);
            return true;
        }
        case DoubleMarker: {
            double number = 0;
            if (!readDouble(number)) return false;
            out = Value::number(number);
            return true;
        }
        case StringMarker: {
            std::string text;
            if (!readString(text)) return false;
            out = Value::string(std::move(text));
            return true;
        }
        // These pairs and triples of markers share a layout, so one method reads them and the
        // marker only decides which kind of value comes out.
        case XmlDocumentMarker:
        case XmlMarker:
            return readXml(out, marker == XmlMarker);
        case DateMarker:
            return readDate(out);
        case ArrayMarker:
            return readArray(out, depth);
        case ObjectMarker:
            return readObject(out, depth);
        case ByteArrayMarker:
            return readByteArray(out);
        case VectorIntMarker:
        case VectorUintMarker:
        case VectorDoubleMarker:
            return readNumberVector(out, marker);
        case VectorObjectMarker:
            return readObjectVector(out, depth);
        case DictionaryMarker:
            return readDictionary(out, depth);
        default:
            return fail("unknown value marker " + std::to_string(marker));
        }
    }

    // After a successful readValue this is the number of bytes the value took up, which decode
    // reports as consumed.
    size_t position() const { return offset; }
    const std::string& error() const { return firstError; }

private:
    struct Traits {
        std::string className;
        bool dynamic = false;
        bool externalizable = false;
        std::vector<std::string> sealedNames;
    };
    // One slot of the object table. Its index is the number that later references in the stream
    // use.
    struct Reference {
        Value value;
        bool open = false; // still being read: a reference to it closes a cycle
    };

    // Keeps only the first message, which names the byte where reading stopped. It returns false
    // so that callers can return its result directly. A non-empty firstError also serves as the
    // failure flag for the methods that end in firstError.empty().
    bool fail(std::string message)
    {
        if (firstError.empty()) firstError = std::move(message) + " at byte " + std::to_string(offset);
        return false;
    }

    // The subtraction cannot wrap, because offset is advanced only after a check that enough bytes
    // remain.
    size_t remaining() const { return source.size() - offset; }

    bool readByte(uint8_t& out)
    {
        if (remaining() < 1) return fail("data ends inside a value");
        out = source[offset++];
        return true;
    }

    // Undoes appendU29: 0x82 0x2C gives 2, then 2 << 7 | 0x2C, which is 300. Longer forms than
    // necessary are accepted too, so 0x80 0x01 reads as 1.
    bool readU29(uint32_t& out)
    {
        uint32_t value = 0;
        uint8_t byte = 0;
        for (int i = 0; i < 3; ++i) {
            if (!readByte(byte)) return false;
            if (!(byte & 0x80)) {
                out = (value << 7) | byte;
                return true;
            }
            value = (value << 7) | (byte & 0x7F);
        }
        // Three continuation bits have been seen, so this byte contributes all eight bits and its
        // top bit is data. The result has at most 29 bits.
        if (!readByte(byte)) return false;
        out = (value << 8) | byte;
        return true;
    }

    bool readDouble(double& out)
    {
        if (remaining() < 8) return fail("data ends inside a number");
        uint64_t bits = 0;
        // Doubles are sent with the most significant byte first; assembling them by shifts works
        // whatever the byte order of the machine.
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | source[offset++];
        out = std::bit_cast<double>(bits);
        return true;
    }

    // A reference costs a few bytes of input but can copy a long text, so the input size alone
    // does not bound the result. The budget is shared by the whole decode and never refilled.
    bool charge(size_t amount)
    {
        if (amount > budget) return fail("references expand to too much data");
        budget -= amount;
        return true;
    }

    bool readBytes(size_t length, std::string& out)
    {
        // Compares the length with what remains instead of adding it to offset, so a huge length
        // cannot overflow the sum.
        if (length > remaining()) return fail("a length runs past the end of the data");
        out.assign(reinterpret_cast<const char*>(source.data() + offset), length);
        offset += length;
        return true;
    }

    bool readString(std::string& out)
    {
        uint32_t header = 0;
        if (!readU29(header)) return false;
        // The low bit is 1 for inline text and 0 for a table index. A header of 0x0B therefore
        // means five bytes of text follow, and 0x04 means the string at index 2.
        if (!(header & 1)) {
            uint32_t index = header >> 1;
            if (index >= strings.size()) return fail("string reference out of range");
            if (!charge(strings[index].size())) return false;
            out = strings[index];
            return true;
        }
        if (!readBytes(header >> 1, out)) return false;
        // The empty string is never sent by reference, so it takes no place in the table.
        if (!out.empty()) strings.push_back(out);
        return true;
    }

    /// Reads a U29 whose low bit tells an inline value (true, `header` keeps the remaining bits)
    /// from a reference (false, `out` receives the referenced value).
    bool readReferenceOrInline(uint32_t& header, Value& out, bool& isInline)
    {
        // Reading a reference is also a success: the method returns true with isInline false and
        // out already filled. Callers then stop and return firstError.empty(), which is true for a
        // resolved reference and false for a failure.
        if (!readU29(header)) return false;
        isInline = header & 1;
        header >>= 1;
        if (isInline) return true;
        if (header >= objects.size()) return fail("object reference out of range");
        const Reference& reference = objects[header];
        // Copying the value duplicates its text but shares its node, so the text length is
        // charged. The extra 1 gives references without text a cost as well.
        if (!charge(reference.value.text().size() + 1)) return false;
        // An open slot belongs to a container that encloses the current position, so the reference
        // is made weak to avoid an ownership cycle. Once the container is closed, a reference
        // shares ownership like any other.
        out = reference.open ? reference.value.weakened() : reference.value;
        return true;
    }

    // Registers a container before its children are read, so that its slot precedes theirs and a
    // child can refer back to it. An index is returned rather than a reference because nested
    // values grow the vector and may move its elements.
    size_t enter(const Value& value)
    {
        objects.push_back({ value, true });
        return objects.size() - 1;
    }

    // To be called once the container's contents are complete; from then on references to it own
    // the node. Error paths skip it, since the whole decode is abandoned.
    void leave(size_t index) { objects[index].open = false; }

    bool readXml(Value& out, bool isXml)
    {
        uint32_t header = 0;
        bool isInline = false;
        if (!readReferenceOrInline(header, out, isInline) || !isInline) return firstError.empty();
        std::string text;
        if (!readBytes(header, text)) return false;
        out = isXml ? Value::xml(std::move(text)) : Value::xmlDocument(std::move(text));
        // XML has no nested values, so registering it after the text is read still gives it the
        // right slot, and it is never open.
        objects.push_back({ out, false });
        return true;
    }

    bool readDate(Value& out)
    {
        // For an inline date the remaining header bits carry nothing and are ignored; the time
        // follows as a double.
        uint32_t header = 0;
        bool isInline = false;
        if (!readReferenceOrInline(header, out, isInline) || !isInline) return firstError.empty();
        double milliseconds = 0;
        if (!readDouble(milliseconds)) return false;
        out = Value::date(milliseconds);
        objects.push_back({ out, false });
        return true;
    }

    // Bounds a count before memory is reserved for it, where bytesEach is the least an item can
    // occupy. Dividing avoids the overflow that count * bytesEach could have: with 20 bytes left
    // and 8 per item, at most 2 items pass.
    bool readCount(uint32_t count, size_t bytesEach)
    {
        if (count > remaining() / bytesEach) return fail("a count runs past the end of the data");
        return true;
    }

    bool readArray(Value& out, int depth)
    {
        // The dense count sits in the header, but the named part comes first in the stream and is
        // closed by an empty key. The dense items follow it.
        uint32_t denseCount = 0;
        bool isInline = false;
        if (!readReferenceOrInline(denseCount, out, isInline) || !isInline) return firstError.empty();
        auto array = std::make_shared<Array>();
        out = Value::array(array);
        size_t index = enter(out);
        for (;;) {
            std::string key;
            if (!readString(key)) return false;
            if (key.empty()) break;
            Value value;
            if (!readValue(value, depth + 1)) return false;
            array->associative.emplace_back(std::move(key), std::move(value));
        }
        // The check waits until here because the named members have used up input by now, so the
        // count is held against what is really left for the items.
        if (!readCount(denseCount, 1)) return false;
        array->dense.resize(denseCount);
        for (auto& value : array->dense)
            if (!readValue(value, depth + 1)) return false;
        leave(index);
        return true;
    }

    bool readTraits(uint32_t header, Traits& traits)
    {
        // After the object's own reference bit: bit 0 tells inline traits from a traits reference.
        if (!(header & 1)) {
            // Traits are shared between objects of the same shape. The names are copied for this
            // object, so each is charged its length plus one: "id" and "name" together cost 8.
            uint32_t index = header >> 1;
            if (index >= traitTable.size()) return fail("traits reference out of range");
            traits = traitTable[index];
            size_t names = 0;
            for (auto& name : traits.sealedNames)
                names += name.size() + 1;
            return charge(names);
        }
        // An object whose first U29 is 0x0B arrives here as 5, binary 101: inline traits, not
        // externalizable, dynamic, and a sealed count of 0.
        traits.externalizable = header & 2;
        traits.dynamic = header & 4;
        uint32_t sealedCount = header >> 3;
        if (!readString(traits.className) || !readCount(sealedCount, 1)) return false;
        traits.sealedNames.resize(sealedCount);
        for (auto& name : traits.sealedNames)
            if (!readString(name)) return false;
        // Stored before any member value is read, so an object nested in this one can already
        // refer to these traits by index.
        traitTable.push_back(traits);
        return true;
    }

    bool readObject(Value& out, int depth)
    {
        uint32_t header = 0;
        bool isInline = false;
        if (!readReferenceOrInline(header, out, isInline) || !isInline) return firstError.empty();
        Traits traits;
        if (!readTraits(header, traits)) return false;
        auto object = std::make_shared<Object>();
        object->className = traits.className;
        object->dynamic = traits.dynamic;
        object->externalizable = traits.externalizable;
        out = Value::object(object);
        // The object takes its slot after its traits and before its members. The traits hold
        // strings only, so they do not disturb the object numbering.
        size_t index = enter(out);
        if (traits.externalizable) {
            // The length of an unknown externalizable body cannot be worked out, so nothing after
            // it could be located either; the whole decode fails instead of skipping it.
            if (!isKnownExternalizable(traits.className))
                return fail("externalizable class \"" + traits.className + "\" cannot be read");
            if (!readValue(object->external, depth + 1)) return false;
            leave(index);
            return true;
        }
        // Traits taken by reference had their count checked at an earlier position, so it has to
        // be checked again against the bytes left now. Each member value needs at least its marker
        // byte.
        if (!readCount(traits.sealedNames.size(), 1)) return false;
        object->sealedMembers.reserve(traits.sealedNames.size());
        // The names are moved out of the local traits; traitTable has its own copy for later
        // references.
        for (auto& name : traits.sealedNames) {
            Value value;
            if (!readValue(value, depth + 1)) return false;
            object->sealedMembers.emplace_back(std::move(name), std::move(value));
        }
        if (traits.dynamic) {
            // Dynamic members are pairs of name and value without a count, ended by an empty name.
            // Repeated names are kept in stream order.
            for (;;) {
                std::string key;
                if (!readString(key)) return false;
                if (key.empty()) break;
                Value value;
                if (!readValue(value, depth + 1)) return false;
                object->dynamicMembers.emplace_back(std::move(key), std::move(value));
            }
        }
        leave(index);
        return true;
    }

    bool readByteArray(Value& out)
    {
        uint32_t length = 0;
        bool isInline = false;
        if (!readReferenceOrInline(length, out, isInline) || !isInline) return firstError.empty();
        if (length > remaining()) return fail("a length runs past the end of the data");
        auto node = std::make_shared<ByteArray>();
        node->bytes.assign(source.begin() + offset, source.begin() + offset + length);
        offset += length;
        out = Value::byteArray(node);
        objects.push_back({ out, false });
        return true;
    }

    // Reads big-endian items of 4 or 8 bytes. readCount has already confirmed that count *
    // sizeof(Item) bytes are there, so the inner loop reads without checking each byte.
    template <typename Item> bool readItems(uint32_t count, std::vector<Item>& items)
    {
        if (!readCount(count, sizeof(Item))) return false;
        items.resize(count);
        for (auto& item : items) {
            uint64_t bits = 0;
            for (size_t i = 0; i < sizeof(Item); ++i)
                bits = (bits << 8) | source[offset++];
            if constexpr (sizeof(Item) == 8)
                item = std::bit_cast<Item>(bits);
            else
                item = std::bit_cast<Item>(static_cast<uint32_t>(bits));
        }
        return true;
    }

    bool readNumberVector(Value& out, uint8_t marker)
    {
        uint32_t count = 0;
        bool isInline = false;
        if (!readReferenceOrInline(count, out, isInline) || !isInline) return firstError.empty();
        // The byte after the count tells whether the vector has a fixed length; any non-zero value
        // counts as true.
        uint8_t fixed = 0;
        if (!readByte(fixed)) return false;
        bool ok = false;
        if (marker == VectorIntMarker) {
            auto node = std::make_shared<VectorInt>();
            node->fixed = fixed != 0;
            ok = readItems(count, node->items);
            out = Value::vectorInt(node);
        } else if (marker == VectorUintMarker) {
            auto node = std::make_shared<VectorUint>();
            node->fixed = fixed != 0;
            ok = readItems(count, node->items);
            out = Value::vectorUint(node);
        } else {
            auto node = std::make_shared<VectorDouble>();
            node->fixed = fixed != 0;
            ok = readItems(count, node->items);
            out = Value::vectorDouble(node);
        }
        if (!ok) return false;
        // The items are plain numbers that cannot refer back to the vector, so it can be
        // registered when complete, with the open flag off.
        objects.push_back({ out, false });
        return true;
    }

    bool readObjectVector(Value& out, int depth)
    {
        uint32_t count = 0;
        bool isInline = false;
        if (!readReferenceOrInline(count, out, isInline) || !isInline) return firstError.empty();
        auto node = std::make_shared<VectorObject>();
        uint8_t fixed = 0;
        // The type name goes through readString, so it can be a reference and, if inline and not
        // empty, takes a place in the string table.
        if (!readByte(fixed) || !readString(node->typeName)) return false;
        node->fixed = fixed != 0;
        out = Value::vectorObject(node);
        size_t index = enter(out);
        if (!readCount(count, 1)) return false;
        node->items.resize(count);
        for (auto& item : node->items)
            if (!readValue(item, depth + 1)) return false;
        leave(index);
        return true;
    }

    bool readDictionary(Value& out, int depth)
    {
        uint32_t count = 0;
        bool isInline = false;
        if (!readReferenceOrInline(count, out, isInline) || !isInline) return firstError.empty();
        auto node = std::make_shared<Dictionary>();
        uint8_t weakKeys = 0;
        if (!readByte(weakKeys)) return false;
        node->weakKeys = weakKeys != 0;
        out = Value::dictionary(node);
        size_t index = enter(out);
        // An entry is a key and a value, each with at least a marker byte, hence two bytes per
        // entry.
        if (!readCount(count, 2)) return false;
        node->entries.resize(count);
        for (auto& [key, value] : node->entries)
            if (!readValue(key, depth + 1) || !readValue(value, depth + 1)) return false;
        leave(index);
        return true;
    }

    std::span<const uint8_t> source;
    size_t offset = 0;
    size_t budget;
    // The three tables live as long as the reader, so indexes count from the start of the decode
    // and entries are never removed.
    std::vector<std::string> strings;
    std::vector<Reference> objects;
    std::vector<Traits> traitTable;
    std::string firstError;
};

namespace {

    // Produces the stream that Reader accepts. It keeps addresses of nodes and objects from the
    // value being written, so that value must stay alive and unchanged until writing ends. After a
    // failure the output holds a partial value, which encode discards.
    class Writer {
    public:
        bool writeValue(const Value& value, int depth)
        {
            if (depth > MAX_DEPTH) return fail("values nested too deeply");
            switch (value.type()) {
            case Value::Type::Undefined:
                output.push_back(UndefinedMarker);
                return true;
            case Value::Type::Null:
                output.push_back(NullMarker);
                return true;
            case Value::Type::Boolean:
                output.push_back(value.asBoolean() ? TrueMarker : FalseMarker);
                return true;
            case Value::Type::Integer:
                // An integer outside the 29-bit range goes out as a double, which holds any
                // int32_t exactly, but it is then read back as a Double: 300000000 takes this
                // path.
                if (value.asInteger() >= MIN_INTEGER && value.asInteger() <= MAX_INTEGER) {
                    output.push_back(IntegerMarker);
                    // The mask keeps the low 29 bits of the two's complement form, so -1 is sent
                    // as 0x1FFFFFFF and the reader's sign extension restores it.
                    writeU29(static_cast<uint32_t>(value.asInteger()) & MAX_U29);
                    return true;
                }
                output.push_back(DoubleMarker);
                writeDouble(value.asNumber());
                return true;
            case Value::Type::Double:
                output.push_back(DoubleMarker);
                writeDouble(value.asNumber());
                return true;
            case Value::Type::String:
                output.push_back(StringMarker);
                return writeString(value.text());
            case Value::Type::XmlDocument:
            case Value::Type::Xml:
                if (value.text().size() > MAX_LENGTH) return fail("an XML text is too long");
                output.push_back(value.type() == Value::Type::Xml ? XmlMarker : XmlDocumentMarker);
                writeU29(static_cast<uint32_t>(value.text().size()) << 1 | 1);
                append(value.text());
                ++objectCount; // the reader gives it a reference slot
                return true;
            case Value::Type::Date:
                output.push_back(DateMarker);
                // A header of 1 is the inline flag with no other bits set. Dates are written in
                // full each time, but still count as an object slot because the reader registers
                // them.
                writeU29(1);
                writeDouble(value.asNumber());
                ++objectCount;
                return true;
            default:
                return writeNode(value, depth);
            }
        }

        // Moves the buffer out, so it is meant to be called once, after writeValue has succeeded.
        std::vector<uint8_t> take() { return std::move(output); }
        const std::string& error() const { return firstError; }

    private:
        bool fail(std::string message)
        {
            if (firstError.empty()) firstError = std::move(message);
            return false;
        }

        void writeU29(uint32_t value) { appendU29(output, value); }

        void writeBigEndian(uint64_t bits, int bytes)
        {
            for (int i = bytes - 1; i >= 0; --i)
                output.push_back(uint8_t(bits >> (8 * i)));
        }

        void writeDouble(double value) { writeBigEndian(std::bit_cast<uint64_t>(value), 8); }

        void append(std::string_view text) { output.insert(output.end(), text.begin(), text.end()); }

        bool writeString(const std::string& text)
        {
            // The byte 0x01 is an inline string of length 0. Empty text is left out of the table
            // because the reader does not register it either.
            if (text.empty()) {
                output.push_back(0x01);
                return true;
            }
            if (auto it = strings.find(text); it != strings.end()) {
                writeU29(it->second << 1);
                return true;
            }
            if (text.size() > MAX_LENGTH) return fail("a string is too long");
            writeU29(static_cast<uint32_t>(text.size()) << 1 | 1);
            append(text);
            // The index is the table size before insertion, matching the reader's push_back. Once
            // an index would no longer fit beside the flag bit, new strings are not recorded and
            // are simply written inline each time.
            if (strings.size() <= MAX_LENGTH) strings.emplace(text, static_cast<uint32_t>(strings.size()));
            return true;
        }

        bool writeCount(size_t count)
        {
            if (count > MAX_LENGTH) return fail("a collection is too large");
            writeU29(static_cast<uint32_t>(count) << 1 | 1);
            return true;
        }

        // Serves both an array's named part and an object's dynamic members. An empty name marks
        // the end of the list, so a member with one would cut the list short and is refused.
        bool writeMembers(const Members& members, int depth)
        {
            for (auto& [key, value] : members) {
                if (key.empty()) return fail("a dynamic member needs a name");
                if (!writeString(key) || !writeValue(value, depth + 1)) return false;
            }
            output.push_back(0x01);
            return true;
        }

        bool writeObject(const Object& object, int depth)
        {
            if (object.externalizable && !isKnownExternalizable(object.className))
                return fail("externalizable class \"" + object.className + "\" cannot be written");
            // An externalizable object sends its external value in place of members, so its traits
            // announce no sealed names.
            const size_t sealedCount = object.externalizable ? 0 : object.sealedMembers.size();
            auto sameTraits = [&](const Object* other) {
                if (other->className != object.className || other->dynamic != object.dynamic
                    || other->externalizable != object.externalizable
                    || other->sealedMembers.size() != sealedCount)
                    return false;
                for (size_t i = 0; i < sealedCount; ++i)
                    if (other->sealedMembers[i].first != object.sealedMembers[i].first) return false;
                return true;
            };
            // Two objects share traits when class name, flags and sealed names agree, including
            // the order of the names, because values are sent by position alone.
            auto traits = std::find_if(traitTable.begin(), traitTable.end(), sameTraits);
            if (traits != traitTable.end()) {
                // Bit 0 marks an inline object and the clear bit 1 marks a traits reference, with
                // the index above them: index 3 gives 13, which the reader halves to 6 and then to
                // 3.
                writeU29(static_cast<uint32_t>(traits - traitTable.begin()) << 2 | 1);
            } else {
                // Four flag bits sit below the count, which leaves 25 bits for it, or at most
                // 33554431 names.
                if (sealedCount > (MAX_U29 >> 4)) return fail("too many sealed members");
                // With two sealed members and no flags this gives 0x23; a dynamic object without
                // sealed members gives 0x0B.
                writeU29(static_cast<uint32_t>(sealedCount) << 4 | (object.dynamic ? 8 : 0)
                    | (object.externalizable ? 4 : 0) | 3);
                if (!writeString(object.className)) return false;
                for (size_t i = 0; i < sealedCount; ++i)
                    if (!writeString(object.sealedMembers[i].first)) return false;
                // The entry is made after the names and before the member values, at the same
                // point where the reader adds its own. It stores the object's address, not a copy
                // of the traits.
                traitTable.push_back(&object);
            }
            if (object.externalizable) return writeValue(object.external, depth + 1);
            for (size_t i = 0; i < sealedCount; ++i)
                if (!writeValue(object.sealedMembers[i].second, depth + 1)) return false;
            return !object.dynamic || writeMembers(object.dynamicMembers, depth);
        }

        bool writeNode(const Value& value, int depth)
        {
            // Indexed by the distance of the type from Type::Array, so the order must follow the
            // enum; reordering one without the other would write wrong markers.
            static constexpr uint8_t markers[] = {
                ArrayMarker,
                ObjectMarker,
                0,
                ByteArrayMarker,
                VectorIntMarker,
                VectorUintMarker,
                VectorDoubleMarker,
                VectorObjectMarker,
                DictionaryMarker,
            };
            const Node* node = value.node();
            if (!node) {
                // A cycle whose enclosing node has gone: nothing is left to point at.
                output.push_back(NullMarker);
                return true;
            }
            // The marker comes first even for a reference, since the reader picks the method that
            // resolves the reference by its marker.
            output.push_back(markers[int(value.type()) - int(Value::Type::Array)]);
            // Nodes are matched by address, not by content: the same array used twice is written
            // once and then referred to, while two equal arrays are both written in full.
            if (auto it = objects.find(node); it != objects.end()) {
                writeU29(it->second << 1);
                return true;
            }
            // Registered before the children are written, so a node that contains itself finds its
            // own slot and the recursion ends there. The count goes up even when the index is too
            // large to record, to stay in step with the reader.
            if (objectCount <= MAX_LENGTH) objects.emplace(node, objectCount);
            ++objectCount;
            switch (value.type()) {
            case Value::Type::Array: {
                const Array& array = *value.array();
                if (!writeCount(array.dense.size()) || !writeMembers(array.associative, depth)) return false;
                for (auto& item : array.dense)
                    if (!writeValue(item, depth + 1)) return false;
                return true;
            }
            case Value::Type::Object:
                return writeObject(*value.object(), depth);
            case Value::Type::ByteArray: {
                const auto& bytes = value.byteArray()->bytes;
                if (bytes.size() > MAX_LENGTH) return fail("a byte array is too long");
                writeU29(static_cast<uint32_t>(bytes.size()) << 1 | 1);
                output.insert(output.end(), bytes.begin(), bytes.end());
                return true;
            }
            case Value::Type::VectorInt:
                return writeNumbers(*value.vectorInt());
            case Value::Type::VectorUint:
                return writeNumbers(*value.vectorUint());
            case Value::Type::VectorDouble:
                return writeNumbers(*value.vectorDouble());
            case Value::Type::VectorObject: {
                const VectorObject& vector = *value.vectorObject();
                if (!writeCount(vector.items.size())) return false;
                output.push_back(vector.fixed ? 1 : 0);
                if (!writeString(vector.typeName)) return false;
                for (auto& item : vector.items)
                    if (!writeValue(item, depth + 1)) return false;
                return true;
            }
            case Value::Type::Dictionary: {
                const Dictionary& dictionary = *value.dictionary();
                if (!writeCount(dictionary.entries.size())) return false;
                output.push_back(dictionary.weakKeys ? 1 : 0);
                for (auto& [key, item] : dictionary.entries)
                    if (!writeValue(key, depth + 1) || !writeValue(item, depth + 1)) return false;
                return true;
            }
            default:
                return fail("unknown value type");
            }
        }

        // The item size selects the width: eight bytes for doubles, four for both integer vectors.
        // bit_cast keeps the bit pattern, so negative integers come through unchanged.
        template <typename Vector> bool writeNumbers(const Vector& vector)
        {
            if (!writeCount(vector.items.size())) return false;
            output.push_back(vector.fixed ? 1 : 0);
            for (auto item : vector.items) {
                if constexpr (sizeof(item) == 8)
                    writeBigEndian(std::bit_cast<uint64_t>(item), 8);
                else
                    writeBigEndian(std::bit_cast<uint32_t>(item), 4);
            }
            return true;
        }

        std::vector<uint8_t> output;
        std::unordered_map<std::string, uint32_t> strings;
        std::unordered_map<const Node*, uint32_t> objects;
        // Counts object slots, including those of dates and XML, which never enter the objects
        // map; the map's size would therefore give wrong indexes.
        uint32_t objectCount = 0;
        std::vector<const Object*> traitTable;
        std::string firstError;
    };

    // Writes text inline without looking for an earlier copy. The caller must make sure that the
    // length is at most MAX_LENGTH, so that it fits beside the flag bit.
    void writeInlineString(std::vector<uint8_t>& out, std::string_view text)
    {
        appendU29(out, static_cast<uint32_t>(text.size()) << 1 | 1);
        out.insert(out.end(), text.begin(), text.end());
    }

}

// Reads one value from the front of the bytes. Bytes left over are not an error; a caller that
// cares can compare consumed with the input size. consumed may be null and is left untouched on
// failure.
Result<Value> decode(std::span<const uint8_t> bytes, size_t* consumed)
{
    Reader reader(bytes);
    Value value;
    if (!reader.readValue(value, 0)) return Error { "AMF3: " + reader.error() };
    if (consumed) *consumed = reader.position();
    return value;
}

Result<std::vector<uint8_t>> encode(const Value& value)
{
    Writer writer;
    if (!writer.writeValue(value, 0)) return Error { "AMF3: " + writer.error() };
    return writer.take();
}

std::vector<uint8_t> encodeStringObject(const StringObject& members)
{
    // Opens an anonymous dynamic object: the object marker, then 0x0B for inline dynamic traits
    // without sealed names, then 0x01 for an empty class name. With the one member a = "b" the
    // full result is 0A 0B 01 03 61 06 03 62 01.
    std::vector<uint8_t> out { ObjectMarker, 0x0B, 0x01 };
    for (auto& [key, value] : members) {
        // An empty name would read as the end of the members and hide those after it. One bad
        // entry is logged and skipped so that the others still get written; an empty value is
        // allowed.
        if (key.empty() || key.size() > MAX_LENGTH || value.size() > MAX_LENGTH) {
            logError("AMF3: a setting with an empty or over-long name or value cannot be written; left out");
            continue;
        }
        writeInlineString(out, key);
        out.push_back(StringMarker);
        writeInlineString(out, value);
    }
    out.push_back(0x01);
    return out;
}

Result<StringObject> decodeStringObject(std::span<const uint8_t> bytes)
{
    auto value = decode(bytes);
    if (!value) return Error { value.error() };
    // The pointer refers to a node owned by value, which has to stay in scope until the members
    // are copied. It is null for anything but an object.
    const Object* object = value->object();
    if (!object) return Error { "AMF3: the data holds no object" };
    StringObject members;
    // Folds repeated names into one entry. A later text replaces the earlier one in its original
    // position, while a later member that is not a string removes the entry, so "1", then a
    // number, then "2" ends as "2" at the back of the list.
    auto take = [&](const std::string& key, const Value& member) {
        auto it
            = std::find_if(members.begin(), members.end(), [&](auto& entry) { return entry.first == key; });
        if (!member.isString()) {
            // The member now holds something else; an earlier text of that name no longer stands.
            if (it != members.end()) members.erase(it);
        } else if (it != members.end()) {
            it->second = member.text();
        } else {
            members.emplace_back(key, member.text());
        }
    };
    // Sealed members go first, so a dynamic member of the same name overrides them here.
    for (auto& [key, member] : object->sealedMembers)
        take(key, member);
    for (auto& [key, member] : object->dynamicMembers)
        take(key, member);
    return members;
}

}
