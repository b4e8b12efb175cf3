// ZOT_SearchRuleAttr: the file attributes rule (type 11) — a mask of attribute bits.
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// Bits as the product names them (QEL_FILE_ATTRIBUTES: Read-Only 1, Hidden 2, System 4, Directory 16,
// Archive 32, ...). Text form: the words of the set bits in bit order, separated by blanks
// ("Read-Only Hidden"); a bit without a word is written as its decimal value, so every mask round-trips.
// What sets each bit: ZOT_FileInfo. A rule naming a bit no search result can have (NEVER_SET) is refused
// by name when it is made from text (XML, the web and GUI editors), when it is checked (IsValid: every
// search, every editor's save) and when a command holding it is stored on a server (a save through the
// control port, an upload or restore: GetStoreRefusal); the configuration file's stored mask still
// loads, so a command kept from before says what to change when it runs.
class ZOT_SearchRuleAttr : public ZOT_SearchRuleOp {
public:
    // Directory (results are files), Archive, Temporary and Offline (no such mark on Linux).
    static constexpr uint32_t NEVER_SET = 0x10 | 0x20 | 0x100 | 0x1000;

    explicit ZOT_SearchRuleAttr(uint32_t ruleType = ZOT_RULE_ATTR, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] uint32_t GetAttributes() const { return m_attributes; }
    void SetAttributes(uint32_t mask) { m_attributes = mask; }

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    void BuildValueText(std::string* text) const override;
    int SetValueText(const char* text, std::string* why) override;
    int ValidateValue(std::string* why) const override;
    // Why a command holding this rule is not stored (a bit no file can have, named); empty when it may be.
    [[nodiscard]] std::string GetStoreRefusal() const;

protected:
    ZOT_SearchRuleAttr(const ZOT_SearchRuleAttr& other) = default;

private:
    // 1 with *why naming the bits of mask no file can have; 0 when it has none.
    static int RefuseNeverSet(uint32_t mask, std::string* why);

    uint32_t m_attributes = 0;
};
