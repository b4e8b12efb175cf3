/*
 * Checks that an XML element keeps an empty or null name or value as null, while its text still
 * reads as an empty string.
 */
#include "libqel/xml/ZOT_XmlElement.h"

#include <gtest/gtest.h>

namespace xml_element_test {

TEST(ZOT_XmlElement, NameAndValueAreNullWhenEmpty) {
    const struct {
        const char* given;
        const char* kept; // null: the member stays null
    } cases[] = {{"Command", "Command"}, {"", nullptr}, {nullptr, nullptr}, {"a b", "a b"}};
    for (const auto& c : cases) {
        ZOT_XmlElement element;
        // Setting old text first shows that an empty or null argument clears the kept string
        // instead of leaving it.
        ASSERT_EQ(element.SetName("old"), 1);
        ASSERT_EQ(element.SetValue("old"), 1);
        EXPECT_EQ(element.SetName(c.given), 1);
        EXPECT_EQ(element.SetValue(c.given), 1);
        if (c.kept) {
            EXPECT_STREQ(element.GetName(), c.kept);
            EXPECT_STREQ(element.GetValue(), c.kept);
        } else {
            EXPECT_EQ(element.GetName(), nullptr);
            EXPECT_EQ(element.GetValue(), nullptr);
            EXPECT_STREQ(element.GetText(), "");
        }
    }
}

} // namespace xml_element_test
