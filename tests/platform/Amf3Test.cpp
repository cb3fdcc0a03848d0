/*
 * Checks the AMF3 reader and writer against bytes laid out by hand and against each other.
 * Hand-built input pins the exact form of the settings object and the string, traits and object
 * references, including an object that contains itself. A nested value holding many kinds of node
 * goes through encode, decode and encode again, and the two encodings must match. The remaining
 * tests feed cut, malformed or expanding input and expect an error. The helpers at the top build
 * the expected bytes and that nested value.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <platform/Amf3.h>
#include <string>

using namespace platform::amf3;

namespace {

// Takes ints so that hex numbers and character literals can stand in one list; each is cut to its
// low byte.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(uint8_t(value));
    return bytes;
}

// Adds the characters alone, so the caller must already have written the length byte in front of
// them.
void append(std::vector<uint8_t>& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Builds the expected file independently of the encoder, so a mistake shared by encode and decode
// still shows. It comes to 20 bytes plus the value: 4 of header, 13 of key, the string marker, the
// length and the closing byte.
std::vector<uint8_t> settingsFile(std::string_view value)
{
    std::vector<uint8_t> expected = bytesOf({ 0x0A, 0x0B, 0x01, 0x1B });
    append(expected, "latestCasting");
    expected.push_back(0x06);
    // An inline string's length is doubled and its low bit set, so 14 characters give 29. One byte
    // holds this only up to 63 characters; a longer value would need a multi-byte length here.
    expected.push_back(uint8_t(value.size() * 2 + 1));
    append(expected, value);
    expected.push_back(0x01);
    return expected;
}

/// A value with every kind of node, nested, with repeated strings and shared nodes.
Value everyKind()
{
    auto bytes = std::make_shared<ByteArray>();
    bytes->bytes = { 0, 1, 2, 255 };
    auto ints = std::make_shared<VectorInt>();
    ints->items = { -1, 0, 0x7FFFFFFF, INT32_MIN };
    auto uints = std::make_shared<VectorUint>();
    uints->fixed = true;
    uints->items = { 0, 0xFFFFFFFF };
    auto doubles = std::make_shared<VectorDouble>();
    doubles->items = { 0.5, -1e300 };
    auto typed = std::make_shared<Object>();
    typed->className = "Point";
    typed->dynamic = false;
    typed->sealedMembers = { { "x", Value::integer(1) }, { "y", Value::integer(2) } };
    // Copies the object so that both have the same class and member names but are separate nodes;
    // the next line changes y in the copy only.
    auto typed2 = std::make_shared<Object>(*typed);
    typed2->sealedMembers[1].second = Value::number(2.5);
    auto objects = std::make_shared<VectorObject>();
    objects->typeName = "Point";
    // The first and third items are one shared node, which lets the round trip check that sharing
    // is kept.
    objects->items = { Value::object(typed), Value::object(typed2), Value::object(typed) };
    auto dictionary = std::make_shared<Dictionary>();
    dictionary->entries
        = { { Value::string("key"), Value::boolean(true) }, { Value::integer(3), Value::null() } };
    auto array = std::make_shared<Array>();
    array->associative = { { "name", Value::string("key") } };
    // The integers sit on the edges of the signed 29-bit range, -2^28 and 2^28 - 1, and one past
    // it, which must come back as a double. The same byte array stands at index 12 and again at
    // 18. The round-trip test reads these entries by index, so a new one belongs at the end, with
    // the expected count raised.
    array->dense = { Value(), Value::null(), Value::boolean(false), Value::integer(-268435456),
        Value::integer(268435455), Value::integer(268435456), Value::number(3.25), Value::string("key"),
        Value::string(""), Value::xmlDocument("<a/>"), Value::xml("<b/>"), Value::date(1.5e12),
        Value::byteArray(bytes), Value::vectorInt(ints), Value::vectorUint(uints),
        Value::vectorDouble(doubles), Value::vectorObject(objects), Value::dictionary(dictionary),
        Value::byteArray(bytes) };
    return Value::array(array);
}

}

TEST(Amf3Test, SettingsObjectIsWrittenByteForByte)
{
    struct Case {
        const char* value;
        size_t size;
    } cases[] = { { "-1%-1%-1%-1%-1", 34 }, { "3%-1%-1%0%-1", 32 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto bytes = encodeStringObject({ { "latestCasting", c.value } });
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes, settingsFile(c.value));
        auto decoded = decodeStringObject(bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, (StringObject { { "latestCasting", c.value } }));
    }
}

TEST(Amf3Test, SeveralMembersKeepTheirOrderAndEmptyValues)
{
    StringObject members { { "latestCasting", "3%-1%-1%0%-1" }, { "second", "" },
        { "third", "latestCasting" } };
    auto bytes = encodeStringObject(members);
    // The empty value is the string marker and the empty string; no reference is ever written.
    std::vector<uint8_t> second = bytesOf({ 0x0D });
    // The length byte 0x0D is 13, that is 6 * 2 + 1 for the six letters of the key.
    append(second, "second");
    second.insert(second.end(), { 0x06, 0x01 });
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), second.begin(), second.end()), bytes.end());
    // The 32 bytes are the whole one-member file from the test above. The second member adds 1 + 6
    // for its key and 2 for its empty value, the third 1 + 5 for its key and 1 + 1 + 13 for its
    // value, 62 in all. That last value equals the first key, so writing it as a reference would
    // make the file shorter.
    EXPECT_EQ(bytes.size(), 32u + 1 + 6 + 2 + 1 + 5 + 1 + 1 + 13);
    auto decoded = decodeStringObject(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, members);
}

TEST(Amf3Test, StringReferencesAreRead)
{
    // Table: 0 "key1", 1 "same", 2 "key2"; key2's value and the third key refer back to them.
    std::vector<uint8_t> bytes = bytesOf({ 0x0A, 0x0B, 0x01, 0x09 });
    // Gets index 0 although the empty class name comes before it, because empty strings take no
    // place in the reference table.
    append(bytes, "key1");
    bytes.insert(bytes.end(), { 0x06, 0x09 });
    append(bytes, "same");
    bytes.push_back(0x09);
    append(bytes, "key2");
    bytes.insert(bytes.end(), { 0x06, 0x02 }); // "same" by reference
    bytes.insert(bytes.end(), { 0x00, 0x06, 0x04, 0x01 }); // key "key1" by reference, value "key2"
    auto decoded = decodeStringObject(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    // The key "key1" occurs twice in the data, first with "same" and then with "key2"; one entry
    // is expected, with the later value.
    EXPECT_EQ(*decoded, (StringObject { { "key1", "key2" }, { "key2", "same" } }));
}

TEST(Amf3Test, TraitAndObjectReferencesAreRead)
{
    // An array of three: a typed object with inline traits, one reusing them by reference, and the
    // first object again by reference.
    std::vector<uint8_t> bytes = bytesOf({ 0x09, 0x07, 0x01, 0x0A, 0x13, 0x03 });
    append(bytes, "P");
    bytes.push_back(0x09);
    append(bytes, "name");
    bytes.insert(bytes.end(), { 0x06, 0x03, 'x' });
    // Only the member's value follows: the class and member names come from the referenced traits,
    // and an object that is not dynamic has no closing empty key.
    bytes.insert(bytes.end(), { 0x0A, 0x01, 0x06, 0x03, 'y' }); // traits reference 0
    bytes.insert(bytes.end(), { 0x0A, 0x02 }); // object reference 1 (0 is the array)
    auto decoded = decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    const Array* array = decoded->array();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->dense.size(), 3u);
    const Object* second = array->dense[1].object();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->className, "P");
    EXPECT_FALSE(second->dynamic);
    ASSERT_NE(second->member("name"), nullptr);
    EXPECT_EQ(second->member("name")->text(), "y");
    // Compares addresses, so an equal copy of the first object would not pass.
    EXPECT_EQ(array->dense[2].object(), array->dense[0].object());
    EXPECT_EQ(array->dense[0].object()->member("name")->text(), "x");
}

TEST(Amf3Test, CyclesAreReadAndWrittenBack)
{
    // An anonymous object whose member "self" refers to the object itself.
    std::vector<uint8_t> bytes = bytesOf({ 0x0A, 0x0B, 0x01, 0x09 });
    append(bytes, "self");
    // Object reference 0 is the outer object, which is still being read here, so the reader has to
    // enter an object in its table before it reads the members.
    bytes.insert(bytes.end(), { 0x0A, 0x00, 0x01 });
    auto decoded = decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    const Object* object = decoded->object();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->member("self"), nullptr);
    EXPECT_EQ(object->member("self")->object(), object);
    auto again = encode(*decoded);
    ASSERT_TRUE(again) << again.error();
    // Equal bytes show that the writer also emits the reference instead of following the cycle
    // without end.
    EXPECT_EQ(*again, bytes);
}

TEST(Amf3Test, EveryKindOfValueSurvivesARoundTrip)
{
    auto first = encode(everyKind());
    ASSERT_TRUE(first) << first.error();
    auto decoded = decode(*first);
    ASSERT_TRUE(decoded) << decoded.error();
    auto second = encode(*decoded);
    ASSERT_TRUE(second) << second.error();
    // Comparing the two encodings checks the whole tree without a deep comparison of values; the
    // checks below confirm that the decoded content is right and not just stable.
    EXPECT_EQ(*second, *first);

    const Array& array = *decoded->array();
    ASSERT_EQ(array.dense.size(), 19u);
    EXPECT_EQ(array.associative[0].second.text(), "key");
    EXPECT_EQ(array.dense[3].asInteger(), -268435456);
    EXPECT_EQ(array.dense[4].asInteger(), 268435455);
    EXPECT_EQ(array.dense[5].type(), Value::Type::Double); // beyond 29 bits
    EXPECT_EQ(array.dense[5].asNumber(), 268435456);
    EXPECT_EQ(array.dense[7].text(), "key");
    EXPECT_EQ(array.dense[9].type(), Value::Type::XmlDocument);
    EXPECT_EQ(array.dense[10].text(), "<b/>");
    EXPECT_EQ(array.dense[11].asNumber(), 1.5e12);
    EXPECT_EQ(array.dense[12].byteArray()->bytes, (std::vector<uint8_t> { 0, 1, 2, 255 }));
    // Both entries must be the same node, not two byte arrays with equal contents.
    EXPECT_EQ(array.dense[18].byteArray(), array.dense[12].byteArray());
    EXPECT_EQ(array.dense[13].vectorInt()->items[3], INT32_MIN);
    EXPECT_TRUE(array.dense[14].vectorUint()->fixed);
    EXPECT_EQ(array.dense[14].vectorUint()->items[1], 0xFFFFFFFFu);
    EXPECT_EQ(array.dense[15].vectorDouble()->items[1], -1e300);
    const VectorObject& objects = *array.dense[16].vectorObject();
    EXPECT_EQ(objects.typeName, "Point");
    EXPECT_EQ(objects.items[1].object()->member("y")->asNumber(), 2.5);
    EXPECT_EQ(objects.items[2].object(), objects.items[0].object());
    EXPECT_TRUE(array.dense[17].dictionary()->entries[0].second.asBoolean());
}

TEST(Amf3Test, NonStringMembersAreSkippedAndTrailingBytesAllowed)
{
    std::vector<uint8_t> bytes
        = bytesOf({ 0x0A, 0x0B, 0x01, 0x03, 'n', 0x04, 0x05, 0x03, 's', 0x06, 0x03, 't' });
    // Adds a third member holding an empty nested object, then the byte that closes the outer
    // object, then two bytes that belong to no value.
    bytes.insert(bytes.end(), { 0x03, 'o', 0x0A, 0x0B, 0x01, 0x01, 0x01, 0xDE, 0xAD });
    auto decoded = decodeStringObject(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    // The integer "n" and the object "o" are dropped, yet the reader must still step over each one
    // correctly to find the next key.
    EXPECT_EQ(*decoded, (StringObject { { "s", "t" } }));

    size_t consumed = 0;
    ASSERT_TRUE(decode(bytes, &consumed));
    // Everything except the two trailing bytes is counted, so a caller can tell where the value
    // ended.
    EXPECT_EQ(consumed, bytes.size() - 2);
}

TEST(Amf3Test, CutAtEveryByteIsAnError)
{
    auto settings = encodeStringObject({ { "latestCasting", "-1%-1%-1%-1%-1" }, { "other", "value" } });
    // Stops one short of the full size, so the last prefix lacks only the closing byte and must
    // fail as well.
    for (size_t length = 0; length < settings.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(decodeStringObject(std::span(settings.data(), length)));
    }
    auto rich = encode(everyKind());
    ASSERT_TRUE(rich);
    for (size_t length = 0; length < rich->size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(decode(std::span(rich->data(), length)));
    }
}

TEST(Amf3Test, MalformedInputIsAnError)
{
    std::vector<uint8_t> deep;
    for (int i = 0; i < 1000; ++i)
        deep.insert(deep.end(), { 0x09, 0x03, 0x01 }); // an array of one element, over and over
    // A null closes the innermost array, so the data is complete and no level runs out of bytes.
    deep.push_back(0x01);

    // The length and count cases promise more than follows: 0x7F announces a string of 63 bytes,
    // and the array count decodes to 134217727 elements with almost nothing behind it. Such a
    // count must be refused without first reserving room for it.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "unknown marker", bytesOf({ 0x12 }) },
        { "unknown marker inside an object", bytesOf({ 0x0A, 0x0B, 0x01, 0x03, 'a', 0xFF, 0x01 }) },
        { "string reference out of range", bytesOf({ 0x0A, 0x0B, 0x01, 0x02, 0x06, 0x01, 0x01 }) },
        { "object reference out of range", bytesOf({ 0x0A, 0x02 }) },
        { "traits reference out of range", bytesOf({ 0x0A, 0x05, 0x01 }) },
        { "string longer than the data", bytesOf({ 0x0A, 0x0B, 0x01, 0x7F, 'a', 0x06, 0x01, 0x01 }) },
        { "absurd array count", bytesOf({ 0x09, 0xBF, 0xFF, 0xFF, 0xFF, 0x01, 0x01 }) },
        { "absurd sealed member count", bytesOf({ 0x0A, 0xBF, 0xFF, 0xFF, 0xF3, 0x01 }) },
        { "absurd vector count", bytesOf({ 0x0D, 0xBF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x02 }) },
        { "byte array longer than the data", bytesOf({ 0x0C, 0x81, 0x01, 0x01 }) },
        { "nesting far too deep", deep },
        { "unknown externalizable class", bytesOf({ 0x0A, 0x07, 0x03, 'X', 0x01 }) },
        { "a string, not an object", bytesOf({ 0x06, 0x03, 'a' }) },
        { "an array, not an object", bytesOf({ 0x09, 0x01, 0x01 }) },
        { "empty", {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeStringObject(c.bytes);
        EXPECT_FALSE(decoded);
        // EXPECT_FALSE lets the test go on after a failure, so the error is read only when there
        // is one.
        if (!decoded) {
            EXPECT_FALSE(decoded.error().empty());
        }
    }
}

TEST(Amf3Test, ReferencesCannotExpandIntoAGiantValue)
{
    // One 64 KiB string, then an array of a quarter million references to it: 16 GiB if copied.
    std::vector<uint8_t> bytes = bytesOf({ 0x09, 0xA0, 0x80, 0x01, 0x01, 0x06, 0x88, 0x80, 0x01 });
    bytes.resize(bytes.size() + 65536, 'x');
    // The string and these 262143 references make up the 262144 elements the header announces. The
    // input is therefore complete at about 590 KB, and the expected error cannot come from missing
    // bytes.
    for (int i = 0; i < 262143; ++i)
        bytes.insert(bytes.end(), { 0x06, 0x00 });
    EXPECT_FALSE(decode(bytes));
}
