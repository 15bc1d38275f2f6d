#include "Wildcards.h"

#include "AsciiCase.h"

#include <cstddef>
#include <vector>

namespace movrel {

namespace {

unsigned char Fold(char c)
{
    return static_cast<unsigned char>(AsciiLower(c));
}

constexpr size_t kNoMatch = static_cast<size_t>(-1);

class TMatcher {
public:
    TMatcher(std::string_view pattern, std::string_view name) : p_(pattern), n_(name)
    {
        // With more than one '*' the star match can retry the same rest of
        // the pattern against the same rest of the name many times over;
        // remembering the failed pairs keeps the work polynomial.
        size_t stars = 0;
        for (char c : p_)
            stars += (c == '*');
        if (stars > 1)
            failed_.assign((p_.size() + 1) * (n_.size() + 1), false);
    }

    bool Match(size_t i, size_t j);

private:
    bool StarMatch(size_t i, size_t j);
    size_t MatchClass(size_t i, unsigned char ch) const;

    std::string_view p_;
    std::string_view n_;
    std::vector<bool> failed_;  // (i, j) pairs whose full match failed
};

bool TMatcher::Match(size_t i, size_t j)
{
    while (i < p_.size()) {
        if (j == n_.size())
            return p_[i] == '*' && i + 1 == p_.size();
        char pc = p_[i];
        if (pc == '*')
            return StarMatch(i, j);
        if (pc == '<') {
            size_t next = MatchClass(i, Fold(n_[j]));
            if (next == kNoMatch)
                return false;
            i = next;
            ++j;
            continue;
        }
        if (pc != '?' && Fold(pc) != Fold(n_[j]))
            return false;
        ++i;
        ++j;
    }
    return j == n_.size();
}

// p_[i] is '*'.
bool TMatcher::StarMatch(size_t i, size_t j)
{
    bool lastWasQuery = false;
    bool nameTooShort = false;
    for (; i < p_.size() && (p_[i] == '*' || p_[i] == '?'); ++i) {
        lastWasQuery = (p_[i] == '?');
        if (!lastWasQuery)
            continue;
        if (j < n_.size())
            ++j;
        else
            nameTooShort = true;
    }
    if (i == p_.size()) {
        // A tail "*?" gives each '?' any one byte; the '*' takes the rest.
        if (lastWasQuery)
            return !nameTooShort;
        return j < n_.size();
    }
    if (j == n_.size())
        return false;
    const unsigned char pc = Fold(p_[i]);
    const size_t row = i * (n_.size() + 1);
    for (size_t k = j; k < n_.size(); ++k) {
        if (pc != '<' && pc != Fold(n_[k]))
            continue;
        if (!failed_.empty() && failed_[row + k])
            continue;
        if (Match(i, k))
            return true;
        if (!failed_.empty())
            failed_[row + k] = true;
    }
    return false;
}

// p_[i] is '<'. Returns the pattern index after the closing '>' when ch is
// accepted by the class, kNoMatch when it is not or the class is malformed.
size_t TMatcher::MatchClass(size_t i, unsigned char ch) const
{
    size_t p = i + 1;
    bool negated = false;
    if (p < p_.size() && (p_[p] == '!' || p_[p] == '^')) {
        negated = true;
        ++p;
    }
    if (p < p_.size() && p_[p] == '>')
        return kNoMatch;  // empty class
    bool found = false;
    for (;;) {
        if (p >= p_.size())
            return kNoMatch;  // no closing '>'
        unsigned char lo = Fold(p_[p]);
        if (lo == '>')
            break;
        if (p + 1 < p_.size() && p_[p + 1] == '-') {
            if (p + 2 >= p_.size() || p_[p + 2] == '>')
                return kNoMatch;  // range without its upper end
            unsigned char hi = Fold(p_[p + 2]);
            found = found || (ch >= lo && ch <= hi);
            p += 3;
            continue;
        }
        found = found || (ch == lo);
        ++p;
    }
    return (found != negated) ? p + 1 : kNoMatch;
}

}  // namespace

bool IsMatch(std::string_view pattern, std::string_view name)
{
    return TMatcher(pattern, name).Match(0, 0);
}

bool HasWildcards(std::string_view text)
{
    return text.find_first_of("*?<>|") != std::string_view::npos;
}

}  // namespace movrel
