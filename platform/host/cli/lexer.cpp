/*
 * Turns script text into tokens in a single left-to-right pass. The main loop skips blanks,
 * comments and continuations, then picks a scanner by the first character of what follows. Two
 * decisions need context: the last token pushed and the stack of open brackets together tell a
 * transpose from the start of text. Malformed input ends the pass with a ScriptError that carries
 * the file and the current line. On success the list always closes with an EndOfInput token.
 */
#include "lexer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "value.h"

namespace orvana::script {

namespace {

// "end" is listed although it can also stand inside an index; quoteIsTranspose tells the two uses
// apart by the open brackets.
const char* const kKeywords[] = {"if",  "elseif", "else",  "end",      "for",    "while",
                                 "break", "continue", "try", "catch", "function", "return"};

// Good for one run only, because run moves the token list out of the object.
class Lexer {
public:
    Lexer(const std::string& src, const std::string& file) : src_(src), file_(file) {}

    // Each pass of the loop either skips something and starts again or pushes one token. The
    // comment and "..." tests must come before the others, or "%" would be an unexpected character
    // and "..." three "." operators.
    std::vector<Token> run() {
        if (src_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // UTF-8 byte order mark
        while (true) {
            bool space = skipBlanks();
            if (pos_ >= src_.size()) break;
            char c = src_[pos_];
            if (c == '%') { skipComment(); continue; }
            // Drops the rest of the line including its newline, so the parser sees no Newline
            // token and the statement goes on. The line count still advances, which keeps later
            // error places right.
            if (c == '.' && src_.compare(pos_, 3, "...") == 0) {  // continuation
                while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
                if (pos_ < src_.size()) { ++pos_; ++line_; }
                continue;
            }
            Token t;
            t.line = line_;
            t.spaceBefore = space;
            // The token is pushed before the count goes up, so a Newline bears the number of the
            // line it ends.
            if (c == '\n') {
                ++pos_;
                t.type = Tok::Newline;
                push(t);
                ++line_;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && pos_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
                lexNumber(t);
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t start = pos_;
                while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) ++pos_;
                t.text = src_.substr(start, pos_ - start);
                t.type = isKeyword(t.text) ? Tok::Keyword : Tok::Ident;
                push(t);
            } else if (c == '\'' && quoteIsTranspose(space)) {
                ++pos_;
                t.type = Tok::Op;
                t.text = "'";
                push(t);
            } else if (c == '\'' || c == '"') {
                lexText(t, c);
            } else {
                lexOperator(t);
            }
        }
        // Even empty source yields this one token, stamped with the last line reached.
        Token end;
        end.line = line_;
        end.type = Tok::EndOfInput;
        tokens_.push_back(end);
        return std::move(tokens_);
    }

private:
    // Reports the line the scan has reached, not where the construct began: for an unclosed block
    // comment that is the end of the text.
    [[noreturn]] void error(const std::string& what) {
        ScriptError e("orvana:syntax", what);
        e.trace.push_back({file_, line_, ""});
        throw e;
    }

    // Carriage returns count as blanks, so files with CRLF line ends work; the newline itself is
    // left for run to turn into a token.
    bool skipBlanks() {
        bool any = false;
        while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\r')) {
            ++pos_;
            any = true;
        }
        return any;
    }

    // A line comment stops in front of its newline, so the statement before it still gets its
    // Newline token. A block comment consumes whole lines including the newline after the closing
    // "%}" and yields no token.
    void skipComment() {
        // "%{" alone on a line opens a block comment closed by "%}" alone on a line.
        if (src_.compare(pos_, 2, "%{") == 0 && restOfLineBlank(pos_ + 2) && lineStartBlank(pos_)) {
            // The first pass reads the opening "%{" itself and raises the depth to 1. Inner pairs
            // nest: "%{", "%{", "%}", "%}" goes 1, 2, 1, 0 and returns at the last. Markers
            // sharing a line with other text are ignored.
            int depth = 0;
            while (pos_ < src_.size()) {
                size_t eol = src_.find('\n', pos_);
                std::string line = src_.substr(pos_, eol == std::string::npos ? std::string::npos : eol - pos_);
                size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
                std::string trimmed = a == std::string::npos ? "" : line.substr(a, b - a + 1);
                if (trimmed == "%{") ++depth;
                if (trimmed == "%}") --depth;
                pos_ = eol == std::string::npos ? src_.size() : eol + 1;
                if (eol != std::string::npos) ++line_;
                if (depth == 0) return;
            }
            error("block comment \"%{\" is not closed");
        }
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    }

    bool restOfLineBlank(size_t p) const {
        while (p < src_.size() && src_[p] != '\n') {
            if (src_[p] != ' ' && src_[p] != '\t' && src_[p] != '\r') return false;
            ++p;
        }
        return true;
    }
    bool lineStartBlank(size_t p) const {
        while (p > 0 && src_[p - 1] != '\n') {
            if (src_[p - 1] != ' ' && src_[p - 1] != '\t') return false;
            --p;
        }
        return true;
    }

    // A quote directly after a value (name, number, closing bracket, end,
    // transpose) is a transpose; inside [ ] a blank before it starts text.
    bool quoteIsTranspose(bool space) const {
        if (tokens_.empty()) return false;
        const Token& prev = tokens_.back();
        // After a continuation the previous token lies on an earlier line, so a quote that opens
        // the new line starts text.
        if (prev.line != line_) return false;
        // "end" counts as a value only inside brackets, as in x(end)'; elsewhere it closes a block
        // and a quote after it starts text.
        bool valueEnd = prev.type == Tok::Ident || prev.type == Tok::Number || prev.type == Tok::Text ||
                        (prev.type == Tok::Keyword && prev.text == "end" && depth_.size() > 0) ||
                        (prev.type == Tok::Op && (prev.text == ")" || prev.text == "]" || prev.text == "'" || prev.text == ".'"));
        // In [a 'b'] the blank makes the quote start text, while [a'] and, outside square
        // brackets, a ' are transposes.
        return valueEnd && (!space || !inBrackets());
    }

    // Looks at the innermost bracket only: within the parentheses of [f(a)] a blank does not
    // separate elements.
    bool inBrackets() const { return !depth_.empty() && depth_.back() == '['; }

    // Accepts hexadecimal, decimal and exponent forms with an optional imaginary suffix. A letter
    // or underscore directly after the number is an error, so 2x is rejected instead of becoming
    // two tokens.
    void lexNumber(Token& t) {
        size_t start = pos_;
        t.type = Tok::Number;
        if (src_[pos_] == '0' && pos_ + 1 < src_.size() && (src_[pos_ + 1] == 'x' || src_[pos_ + 1] == 'X')) {
            pos_ += 2;
            size_t digits = pos_;
            while (pos_ < src_.size() && std::isxdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
            if (pos_ == digits) error("hexadecimal literal needs digits after 0x");
            // Thirteen hexadecimal digits are 52 bits, which a double holds exactly; more could be
            // rounded silently. Leading zeros count towards the limit.
            if (pos_ - digits > 13) error("hexadecimal literal " + src_.substr(start, pos_ - start) + " is too large");
            t.number = static_cast<double>(std::strtoull(src_.c_str() + digits, nullptr, 16));
        } else {
            while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
            // "1.*2" is 1 .* 2: a dot followed by an operator belongs to the operator.
            if (pos_ < src_.size() && src_[pos_] == '.' &&
                !(pos_ + 1 < src_.size() && std::string("*/^'").find(src_[pos_ + 1]) != std::string::npos)) {
                ++pos_;
                while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
            }
            if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
                // An "e" belongs to the number only if digits follow, with or without a sign.
                // Otherwise the position goes back to the "e", and the letter check below rejects
                // input such as 2e+.
                size_t save = pos_++;
                if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
                if (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) {
                    while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
                } else {
                    pos_ = save;
                }
            }
            t.number = std::strtod(src_.substr(start, pos_ - start).c_str(), nullptr);
        }
        // "2i" and "2.5j" are imaginary numbers.
        bool imaginary = pos_ < src_.size() && (src_[pos_] == 'i' || src_[pos_] == 'j') &&
                         !(pos_ + 1 < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_ + 1])) || src_[pos_ + 1] == '_'));
        // The number field keeps just the coefficient. The suffix stays in the token's text, as in
        // "2.5j", and nothing else in the token marks it as imaginary.
        if (imaginary) ++pos_;
        if (pos_ < src_.size() && (std::isalpha(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_'))
            error("malformed number \"" + src_.substr(start, pos_ - start + 1) + "\"");
        t.text = src_.substr(start, pos_ - start);
        push(t);
    }

    // Only the quote that opened the literal closes it or needs doubling: 'it''s' gives it's, and
    // "it's" gives the same. Backslashes, "%" and "..." are ordinary characters here.
    void lexText(Token& t, char quote) {
        ++pos_;
        std::string s;
        while (true) {
            if (pos_ >= src_.size() || src_[pos_] == '\n') error("text literal is not closed before the end of the line");
            char c = src_[pos_++];
            if (c == quote) {
                if (pos_ < src_.size() && src_[pos_] == quote) {  // '' stands for one quote
                    s.push_back(quote);
                    ++pos_;
                    continue;
                }
                break;
            }
            s.push_back(c);
        }
        t.type = Tok::Text;
        t.text = s;
        push(t);
    }

    void lexOperator(Token& t) {
        // Tried in order and the first match wins, so two-character operators must stay ahead of
        // their one-character beginnings; otherwise "<=" would be read as "<" and "=".
        static const char* const kOps[] = {".*", "./", ".^", ".'", "==", "~=", "!=", "<=", ">=", "&&", "||",
                                           "+",  "-",  "*",  "/",  "\\", "^",  "<",  ">",  "=",  "&",  "|",
                                           "~",  "!",  "(",  ")",  "[",  "]",  ":",  ".",  "@",  "{",  "}"};
        char c = src_[pos_];
        if (c == ';' || c == ',') {
            ++pos_;
            t.type = c == ';' ? Tok::Semicolon : Tok::Comma;
            t.text = std::string(1, c);
            push(t);
            return;
        }
        for (const char* op : kOps) {
            size_t n = std::char_traits<char>::length(op);
            if (src_.compare(pos_, n, op) == 0) {
                pos_ += n;
                t.type = Tok::Op;
                t.text = op;
                // Both spellings of "not" are folded into the "~" forms, so users of the tokens
                // need to test for one only.
                if (t.text == "!=") t.text = "~=";
                if (t.text == "!") t.text = "~";
                // Keeps the bracket stack that the quote rules rely on. A closing bracket pops the
                // innermost entry whatever its kind and does nothing on an empty stack; mismatches
                // are not reported here.
                if (t.text == "(" || t.text == "[" || t.text == "{") depth_.push_back(t.text[0]);
                if ((t.text == ")" || t.text == "]" || t.text == "}") && !depth_.empty()) depth_.pop_back();
                push(t);
                return;
            }
        }
        if (c == '\0') error("NUL character (byte 0) in the script text");
        // Catches control characters and bytes from 0x7F up, hence any UTF-8 letter outside text
        // and comments. The byte is shown as a code because a single one of these may not be
        // printable.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
            error(std::string("unexpected byte ") + code + "; scripts are plain text");
        }
        error(std::string("unexpected character '") + c + "'");
    }

    void push(const Token& t) { tokens_.push_back(t); }

    // A reference, not a copy: the source string must outlive the Lexer.
    const std::string& src_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
    // Open brackets, innermost last.
    std::vector<char> depth_;
    std::vector<Token> tokens_;
};

}  // namespace

bool isKeyword(const std::string& word) {
    for (const char* k : kKeywords)
        if (word == k) return true;
    return false;
}

std::vector<Token> tokenize(const std::string& source, const std::string& file) {
    return Lexer(source, file).run();
}

}  // namespace orvana::script
