// Report: what the fallible operations of the game-folder loader return. It carries one error
// value (its context), the place in the source where it was raised, attached texts and cause
// reports. Copies share one immutable-once-shared node through an atomic reference count;
// changing a shared report first gives it a node of its own.
#pragma once

#include <concepts>
#include <memory>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "error/errors.hpp"

namespace hullkit {

class Report {
  public:
    explicit Report(ErrorValue context,
                    std::source_location where = std::source_location::current());
    // A report of any error value: an error type, an IoError, an FsError or a text.
    template <class E>
    requires std::constructible_from<decltype(ErrorValue::value), E&&> Report(
        E&& context, std::source_location where = std::source_location::current())
        : Report(ErrorValue{std::forward<E>(context)}, where) {}

    const ErrorValue& context() const { return node_->context; }
    const std::source_location& location() const { return node_->location; }
    const std::vector<std::string>& attachments() const { return node_->attachments; }
    const std::vector<Report>& causes() const { return node_->causes; }

    Report& attach(std::string text);
    Report& add_cause(Report cause);
    Report& set_causes(std::vector<Report> causes);

    // The context's display text.
    std::string display() const;
    // The display text, then the place it was raised, the attached texts, the context's chain
    // of sources and every cause report, indented below it.
    std::string full_text() const;

    // True when both share one node (a copy that has not been changed since).
    bool shares_node_with(const Report& other) const { return node_ == other.node_; }

  private:
    struct Node {
        ErrorValue context;
        std::source_location location;
        std::vector<std::string> attachments;
        std::vector<Report> causes;
    };
    Node& own_node();
    void append_full_text(std::string& out, int depth) const;

    std::shared_ptr<Node> node_;
};

// The report's message and its causes on one line: the display text, then ": " and each
// cause's own chain text.
std::string chain_text(const Report& report);

// A list of causes holding exactly the given report.
std::vector<Report> single_cause_list(Report report);

}  // namespace hullkit
