/*
 * Checks ZOT_Field: its record form, comparison, values, copying and paths. A record is a type
 * character, a name and a value, each followed by the byte 0x01, so neither text may contain that
 * byte or a NUL, except that a value of one lone NUL means there is no value. ReadRecord and
 * WriteRecord take a buffer, its length and a position, which moves past the record on success and
 * stays put on refusal. Where a log message matters, a ZOT_CaptureLogSink is created before the
 * comparison or constructor that should log it.
 */
#include "libkor/base/ZOT_Field.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Joins the parts without checking them, so it can also build records that must be refused. The
// framing costs 4 bytes: "a" and "b" make 6.
std::string Record(char type, const std::string& name, const std::string& value) {
    // Starting from a string makes each + an append; two chars would be added as integers.
    return std::string(1, type) + '\x01' + name + '\x01' + value + '\x01';
}

// The bytes in a heap block of exactly their size, so that a read past the end trips the sanitizer.
std::unique_ptr<char[]> ExactCopy(const std::string& bytes) {
    auto copy = std::make_unique<char[]>(bytes.size() + (bytes.empty() ? 1 : 0));
    memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

TEST(ZOT_Field, ReadRecordTable) {
    // The longest name and, below, the longest value that are accepted; the table tries each at
    // its limit and one byte over.
    const std::string name10240(10240, 'n');
    const std::string value20480(20480, 'v');
    struct Case {
        const char* what;
        std::string bytes;
        int ok;
        std::string name;
        bool hasValue;
        std::string value;
        uint32_t end; // position after a successful read
    };
    // Explicit lengths keep embedded NULs, where a plain char pointer would end the string.
    // Literals are split after \x01 because a following "a" or "b" would be read as another hex
    // digit. Extra 0x01 bytes after a record are skipped with it: a 6-byte record and two more end
    // at 8, where the next record's type stands.
    const std::vector<Case> cases = {
        {"plain", Record('1', "a", "b"), 1, "a", true, "b", 6},
        {"type 2", Record('2', "a", "b"), 0, "", false, "", 0},
        {"type 0", Record('0', "a", "b"), 0, "", false, "", 0},
        {"empty name and value", std::string("1\x01\x01\x01", 4), 1, "", true, "", 4},
        {"trailing 0x01 run", std::string("1\x01\x01\x01\x01\x01\x01", 7), 1, "", true, "", 7},
        {"run stops at next record", Record('1', "a", "b") + "\x01\x01" + Record('1', "c", "d"), 1, "a", true,
         "b", 8},
        {"name 10240", Record('1', name10240, "x"), 1, name10240, true, "x", 10240 + 5},
        {"name 10241", Record('1', name10240 + "n", "x"), 0, "", false, "", 0},
        {"value 20480", Record('1', "k", value20480), 1, "k", true, value20480, 20480 + 5},
        {"value 20481", Record('1', "k", value20480 + "v"), 0, "", false, "", 0},
        {"NUL in name", Record('1', std::string("a\0b", 3), "v"), 0, "", false, "", 0},
        {"NUL in value", Record('1', "a", std::string("x\0y", 3)), 0, "", false, "", 0},
        {"NUL starting a value", Record('1', "a", std::string("\0y", 2)), 0, "", false, "", 0},
        {"no-value marker", Record('1', "a", std::string("\0", 1)), 1, "a", false, "", 6},
        {"missing separator after type",
         std::string("1a\x01"
                     "b\x01"),
         0, "", false, "", 0},
        {"no terminator",
         std::string("1\x01"
                     "a\x01"
                     "bcd"),
         0, "", false, "", 0},
        {"empty buffer", std::string(), 0, "", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = ExactCopy(c.bytes);
        ZOT_ConfigObj parent("p");
        // Starts with a name and a value of its own, so that a refused read can be seen to have
        // changed neither.
        ZOT_Field field("before");
        field.SetValue("old");
        uint32_t pos = 0;
        ASSERT_EQ(field.ReadRecord(bytes.get(), static_cast<uint32_t>(c.bytes.size()), &pos, &parent), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(field.GetNameView()), c.name);
            // The value view is empty both for an empty value and for none; HasValue tells them
            // apart.
            EXPECT_EQ(field.HasValue(), c.hasValue);
            EXPECT_EQ(std::string(field.GetValueView()), c.value);
            EXPECT_EQ(pos, c.end);
            EXPECT_EQ(field.GetParent(), &parent);
            EXPECT_EQ(field.GetType(), 1);
        } else {
            // A refused record leaves the field and the position alone.
            EXPECT_EQ(pos, 0u);
            EXPECT_STREQ(field.GetName(), "before");
            EXPECT_STREQ(field.GetValue(), "old");
            EXPECT_EQ(field.GetParent(), nullptr);
        }
    }
}

TEST(ZOT_Field, ReadRecordNeverPassesTheEnd) {
    // Every proper prefix of valid records is refused, read from a block of exactly that size.
    const std::vector<std::string> records = {
        Record('1', "name", "value"),
        Record('1', "", ""),
        Record('1', "a", std::string("\0", 1)),
    };
    for (const std::string& record : records) {
        // Stops one short of the full record, which would be accepted. The last record's 5-byte
        // prefix already holds the lone NUL but is refused for lack of the closing separator.
        for (size_t length = 0; length < record.size(); ++length) {
            auto bytes = ExactCopy(record.substr(0, length));
            ZOT_Field field("f");
            uint32_t pos = 0;
            EXPECT_EQ(field.ReadRecord(bytes.get(), static_cast<uint32_t>(length), &pos, nullptr), 0)
                << length;
        }
    }
    // The bound, not the bytes behind it, decides: the terminator lies just past the given length.
    const std::string record = Record('1', "ab", "cd");
    ZOT_Field field("f");
    uint32_t pos = 0;
    EXPECT_EQ(field.ReadRecord(record.data(), static_cast<uint32_t>(record.size() - 1), &pos, nullptr), 0);
    // A start behind the end, here 11 in a record of 8 bytes. Computing the space left as unsigned
    // 8 - 11 would wrap to a huge number, so the position has to be compared first.
    pos = static_cast<uint32_t>(record.size()) + 3;
    EXPECT_EQ(field.ReadRecord(record.data(), static_cast<uint32_t>(record.size()), &pos, nullptr), 0);
}

TEST(ZOT_Field, WriteRecordRefusesWhatCannotBeReadBack) {
    struct Case {
        const char* what;
        std::string name;
        std::string value;
        int ok;
    };
    const std::vector<Case> cases = {
        {"plain", "n", "v", 1},
        {"0x01 in name",
         "a\x01"
         "b",
         "v", 0},
        {"0x01 in value", "n",
         "a\x01"
         "b",
         0},
        {"NUL in name", std::string("a\0b", 3), "v", 0},
        {"NUL in value", "n", std::string("a\0b", 3), 0},
        {"name 10240", std::string(10240, 'n'), "v", 1},
        {"name 10241", std::string(10241, 'n'), "v", 0},
        {"value 20480", "n", std::string(20480, 'v'), 1},
        {"value 20481", "n", std::string(20481, 'v'), 0},
        {"0xFF and invalid UTF-8", "\xff\xfe", "\xc3\x28\x80", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view carries the whole name, including a NUL, which a char pointer would cut off;
        // the value below is passed with its length for the same reason.
        ZOT_Field field(std::string_view(c.name), nullptr);
        field.SetValue(c.value.data(), static_cast<uint32_t>(c.value.size()));
        // The filler shows whether a refused write touched the buffer. The 8 spare bytes make up
        // for starting at position 3, so a refusal comes from the content and not from lack of
        // room.
        std::vector<char> buffer(field.GetDataSize() + 8, '#');
        uint32_t pos = 3;
        ASSERT_EQ(field.WriteRecord(buffer.data(), static_cast<uint32_t>(buffer.size()), &pos), c.ok);
        if (!c.ok) {
            EXPECT_EQ(pos, 3u);
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), '#'));
            continue;
        }
        // What was written reads back equal, and both positions move by the same amount.
        EXPECT_EQ(pos, 3u + c.name.size() + c.value.size() + 4);
        ZOT_Field back("other");
        uint32_t readPos = 3;
        // The written end is passed as the length, so the read has to manage with just the bytes
        // that were written.
        ASSERT_EQ(back.ReadRecord(buffer.data(), pos, &readPos, nullptr), 1);
        EXPECT_EQ(readPos, pos);
        EXPECT_EQ(back.IsEqual(&field), 1);
    }
}

TEST(ZOT_Field, WriteRecordRespectsTheBufferLength) {
    ZOT_Field field("name");
    field.SetValue("value");
    // Name, value and framing make 13 bytes: 12 are refused with the position still at 0, and 13
    // are filled exactly.
    const uint32_t needed = 4 + 5 + 4;
    std::vector<char> buffer(needed, '#');
    uint32_t pos = 0;
    EXPECT_EQ(field.WriteRecord(buffer.data(), needed - 1, &pos), 0);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(field.WriteRecord(buffer.data(), needed, &pos), 1);
    EXPECT_EQ(pos, needed);
    EXPECT_EQ(field.WriteRecord(buffer.data(), needed, &pos), 0); // full
}

TEST(ZOT_Field, FieldWithoutValueRoundTripsThroughTheRecord) {
    ZOT_Field empty("e");
    // A non-null pointer with length 0 sets an empty value, which is not the same as having none.
    empty.SetValue("", 0);
    ZOT_Field none("e");
    ASSERT_FALSE(none.HasValue());
    for (const ZOT_Field* field : {&empty, &none}) {
        std::vector<char> buffer(field->GetDataSize());
        uint32_t pos = 0;
        ASSERT_EQ(field->WriteRecord(buffer.data(), static_cast<uint32_t>(buffer.size()), &pos), 1);
        ZOT_Field back("x");
        // Gives the reader a value to lose, so that reading a record without one must clear it.
        back.SetValue("something");
        uint32_t readPos = 0;
        ASSERT_EQ(back.ReadRecord(buffer.data(), pos, &readPos, nullptr), 1);
        EXPECT_EQ(readPos, pos);
        EXPECT_EQ(back.HasValue(), field->HasValue());
        EXPECT_EQ(back.IsEqual(field), 1);
    }
    ZOT_CaptureLogSink capture;
    // The texts of both are equal, so the difference is reported as one of length. Against "1", a
    // missing value is already reported as a different value, as the next test shows.
    EXPECT_EQ(empty.IsEqual(&none), 0); // empty and absent differ
    EXPECT_TRUE(capture.Contains("Different value length", 2));
}

TEST(ZOT_Field, IsEqualNamesTheFirstDifference) {
    ZOT_ConfigObj object("a");
    struct Case {
        const char* what;
        const char* name;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"name", "b", "1", "Different field name"},
        {"value", "a", "2", "Different field value"},
        {"value missing", "a", nullptr, "Different field value"},
    };
    ZOT_Field reference("a");
    reference.SetValue("1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZOT_Field other(c.name);
        other.SetValue(c.value);
        // A new sink for each case, so that a message from an earlier case cannot satisfy this
        // one.
        ZOT_CaptureLogSink capture;
        EXPECT_EQ(reference.IsEqual(&other), 0);
        EXPECT_TRUE(capture.Contains(c.message, 2));
    }
    ZOT_CaptureLogSink capture;
    ZOT_Field plain("a");
    // The object shares the name "a" and neither side was given a value, so the type is what must
    // set them apart.
    EXPECT_EQ(plain.IsEqual(&object), 0); // a field is not an object of the same name
    EXPECT_TRUE(capture.Contains("Different field type", 2));
}

TEST(ZOT_Field, NullNameMakesAnInvalidNamelessField) {
    ZOT_CaptureLogSink capture;
    // The cast selects the const char* constructor.
    ZOT_Field field(static_cast<const char*>(nullptr));
    EXPECT_EQ(field.IsValid(), 0u);
    EXPECT_FALSE(field.HasName());
    EXPECT_STREQ(field.GetName(), "");
    // Having no name differs from having the empty name, which a record may carry. GetName still
    // returns "" rather than null, so HasName is the way to tell.
    EXPECT_FALSE(field.IsNamed(""));
    EXPECT_TRUE(capture.Contains("Invalid field name.", 2));
}

TEST(ZOT_Field, SetValueCopiesAndNullClears) {
    ZOT_Field field("n");
    char text[] = "abc";
    field.SetValue(text, 3);
    // Changing the source afterwards proves that the field holds its own copy.
    text[0] = 'X';
    EXPECT_STREQ(field.GetValue(), "abc");
    // The buffer length is the text plus 2, so 3 characters give 5; with no value it is 0.
    EXPECT_EQ(field.GetValueBufferLength(), 5u);
    field.SetIntValue(-42);
    EXPECT_STREQ(field.GetValue(), "-42");
    // Null clears the value whatever length comes with it.
    field.SetValue(nullptr, 7);
    EXPECT_EQ(field.GetValue(), nullptr);
    EXPECT_EQ(field.GetValueBufferLength(), 0u);
    EXPECT_EQ(field.GetDataSize(), field.GetNameBufferLength() + 5);
}

TEST(ZOT_Field, CloneAndCopyFrom) {
    ZOT_ConfigObj parent("p");
    ZOT_Field* source = nullptr;
    // The field is created inside an object, so that the null parent and list of the clone show
    // that Clone leaves those links behind. The parent keeps this field, while the clone is the
    // caller's to delete.
    ASSERT_EQ(parent.AddField("name", &source, 1, 1), 1);
    source->SetValue("v");
    std::unique_ptr<ZOT_Field> copy(source->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->IsEqual(source), 1);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->GetList(), nullptr);

    ZOT_Field target("t");
    target.SetValue("old");
    ZOT_Field noValue("x");
    // The name is copied along with the value, and a source without a value clears the old one.
    ASSERT_EQ(target.CopyFrom(&noValue), 1);
    EXPECT_STREQ(target.GetName(), "x");
    EXPECT_FALSE(target.HasValue());
}

TEST(ZOT_Field, BuildPathJoinsAncestors) {
    ZOT_ConfigObj root("root");
    ZOT_ConfigObj* child = root.AddConfigObj("child");
    ASSERT_NE(child, nullptr);
    ZOT_Field* field = nullptr;
    ASSERT_EQ(child->AddField("leaf", &field, 1, 0), 1);
    std::string path = "prefix:";
    // Appends to what the string already holds, starting from the outermost ancestor and joining
    // names with '/'. A field without a parent adds just its own name.
    field->BuildPath(path);
    EXPECT_EQ(path, "prefix:root/child/leaf");
    ZOT_Field free("alone");
    std::string alone;
    free.BuildPath(alone);
    EXPECT_EQ(alone, "alone");
}

} // namespace
