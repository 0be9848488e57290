// And-or nodes. Every node belongs to exactly one co-tree and lives in its
// region; lists are region-backed vectors, never shared between nodes.
#pragma once

#include <memory_resource>
#include <string>
#include <vector>

#include "term/termmap.h"

namespace zelko {

struct OrNode;
struct AndNode;
struct NodeTemplate;

using OrNodes = std::pmr::vector<OrNode*>;
using AndNodes = std::pmr::vector<AndNode*>;
using NodeTemplates = std::pmr::vector<NodeTemplate*>;

struct OrNode {
  Term* Head;
  AndNodes Or;          // applied clauses, in order of application
  NodeTemplates Open;   // candidates not yet applied, in program order
};

struct AndNode {
  OrNodes And;  // one per body goal; empty for a fact
};

OrNode* NewOrNode(Term* head, Region& r);
AndNode* NewAndNode(Region& r);

bool isSolved(const OrNode* n);
bool isSolved(const AndNode* n);
bool canBeSolved(const OrNode* n);
bool canBeSolved(const AndNode* n);

std::string prettyString(const OrNode* n, const PidMap& pids);
std::string prettyString(const AndNode* n, const PidMap& pids);
void AppendPretty(std::string& out, const OrNode* n, const PidMap& pids);
void AppendPretty(std::string& out, const AndNode* n, const PidMap& pids);
std::string String(const OrNode* n);
std::string String(const AndNode* n);

}  // namespace zelko
