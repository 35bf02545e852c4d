#pragma once

#include "common/utility/utility.h"

namespace HVX::Test {

// Compares names as a case-preserving file system (Windows) does, or not, for as long as it lives.
class CaseRule
{
public:
    explicit CaseRule(bool caseInsensitive)
        : _old(fsCasePreserving_override)
    {
        fsCasePreserving_override = caseInsensitive;
    }
    ~CaseRule() { fsCasePreserving_override = _old; }

    CaseRule(const CaseRule &) = delete;
    CaseRule &operator=(const CaseRule &) = delete;

private:
    bool _old;
};

}
