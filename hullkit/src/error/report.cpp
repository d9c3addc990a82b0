/*
 * Builds error reports as trees of shared nodes and prints them. Every change goes through
 * own_node, which clones a node that another Report holds, so the edit does not show in the other
 * copies. Printing recurses through the causes, either indented over several lines or joined on
 * one.
 */
#include "error/report.hpp"

#include <string_view>

namespace hullkit {

namespace {

// The source path from the project's own folder on, which is all a reader needs.
std::string_view short_file_name(std::string_view file) {
    // The last match counts: "/hullkit/build/hullkit/src/a.cpp" becomes "hullkit/src/a.cpp". A
    // path without the folder stays whole.
    const auto at = file.rfind("hullkit/");
    return at == std::string_view::npos ? file : file.substr(at);
}

}  // namespace

Report::Report(ErrorValue context, std::source_location where)
    : node_(std::make_shared<Node>(Node{std::move(context), where, {}, {}})) {}

Report::Node& Report::own_node() {
    // The clone copies the list of causes, but each cause still shares its own node until it is
    // changed itself.
    if (node_.use_count() > 1) node_ = std::make_shared<Node>(*node_);
    return *node_;
}

Report& Report::attach(std::string text) {
    own_node().attachments.push_back(std::move(text));
    return *this;
}

// Taking the cause by value keeps the tree free of cycles: in r.add_cause(r) the parameter shares
// the node, so r gets a clone and the old node becomes its child.
Report& Report::add_cause(Report cause) {
    own_node().causes.push_back(std::move(cause));
    return *this;
}

Report& Report::set_causes(std::vector<Report> causes) {
    own_node().causes = std::move(causes);
    return *this;
}

std::string Report::display() const {
    return hullkit::display(node_->context);
}

std::string Report::full_text() const {
    std::string out;
    append_full_text(out, 0);
    return out;
}

void Report::append_full_text(std::string& out, int depth) const {
    const std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    out += indent + display() + "\n";
    out += indent + "  at " + std::string(short_file_name(node_->location.file_name())) + ":" +
           std::to_string(node_->location.line()) + "\n";
    for (const auto& text : node_->attachments)
        out += indent + "  " + text + "\n";
    // Sources stay at this report's indent, whereas each cause goes one level, four spaces,
    // deeper.
    for (auto cause = source(node_->context); cause; cause = source(*cause))
        out += indent + "  source: " + hullkit::display(*cause) + "\n";
    for (const auto& cause : node_->causes) {
        out += indent + "  caused by:\n";
        cause.append_full_text(out, depth + 1);
    }
}

std::string chain_text(const Report& report) {
    // Depth first, so nesting is flattened: A with causes B (itself caused by C) and D gives "A:
    // B: C: D".
    std::string text = report.display();
    for (const auto& cause : report.causes())
        text += ": " + chain_text(cause);
    return text;
}

std::vector<Report> single_cause_list(Report report) {
    std::vector<Report> causes;
    causes.push_back(std::move(report));
    return causes;
}

}  // namespace hullkit
