// ZOT_SearchRuleHash: the file hash rule (type 39) — a digest of the file's content.
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// Hash kind 0 SHA-256, 1 SHA-1, 2 MD5; the digest as hex text, kept as given (compared without case).
// Text form: "SHA-256(e3b0...)".
class ZOT_SearchRuleHash : public ZOT_SearchRuleOp {
public:
    explicit ZOT_SearchRuleHash(uint32_t ruleType = ZOT_RULE_HASH, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] uint32_t GetHashKind() const { return m_hashKind; }
    void SetHashKind(uint32_t kind) { m_hashKind = kind; }
    [[nodiscard]] const char* GetHashValue() const { return m_hashValue; }
    int SetHashValue(const char* hex);

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    void BuildValueText(std::string* text) const override;
    int SetValueText(const char* text, std::string* why) override;
    int ValidateValue(std::string* why) const override;

protected:
    ZOT_SearchRuleHash(const ZOT_SearchRuleHash& other) = default;

private:
    uint32_t m_hashKind = 0;
    char m_hashValue[260] = {};
};
