// Operators, concatenation and indexing on values.
#pragma once

#include <string>
#include <vector>

#include "value.h"

namespace orvana::script {

Value unaryOp(const std::string& op, const Value& a);
Value binaryOp(const std::string& op, const Value& a, const Value& b);
// a.' swaps rows and columns; a' also conjugates complex values.
Value transpose(const Value& a, bool conjugate = false);
Value makeRange(double start, double step, double stop);

// Joins the elements of one matrix row, then the rows; empty values vanish.
Value concatHorizontal(const std::vector<Value>& parts);
Value concatVertical(const std::vector<Value>& parts);

// One index of x(...): either ':' (all) or a value.
struct IndexArg {
    bool all = false;
    Value value;
};

// `name` only improves error texts.
Value indexValue(const Value& base, const std::vector<IndexArg>& args, const std::string& name);
// x(...) = rhs, growing x as needed; x(...) = [] deletes.
void assignIndex(Value& target, const std::vector<IndexArg>& args, const Value& rhs, const std::string& name);
// Extent that 'end' stands for in index position `pos` of `count` indices.
size_t endExtent(const Value& base, size_t pos, size_t count);

}  // namespace orvana::script
