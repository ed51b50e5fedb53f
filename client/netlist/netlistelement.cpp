/*
 * Holds one element of the network list document as a small owning tree. Attributes sit in a QList
 * of name/value pairs that are searched in order, so lookups are linear and the order of first
 * writing is kept. Children are unique_ptrs in a vector. Every index-taking method checks the
 * range, so callers get null rather than undefined access. Clone walks the subtree to make a full
 * copy.
 */
#include "netlist/netlistelement.h"

#include <algorithm>

namespace quillon {

NetListElement::NetListElement(QString name) : m_name(std::move(name)) {}

const QString& NetListElement::AttributeValue(const QString& name) const
{
    // A function-local static gives the missing case a reference that stays valid after the call
    // returns.
    static const QString missing;
    for (const Attribute& attribute : m_attributes) {
        // The first attribute of that name wins; SetAttribute never makes duplicates.
        if (attribute.first == name) return attribute.second;
    }
    return missing;
}

bool NetListElement::HasAttribute(const QString& name) const
{
    for (const Attribute& attribute : m_attributes) {
        if (attribute.first == name) return true;
    }
    return false;
}

void NetListElement::SetAttribute(const QString& name, const QString& value)
{
    for (Attribute& attribute : m_attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    // New attributes go last, which keeps the order in which they were first written.
    m_attributes.append({name, value});
}

NetListElement* NetListElement::Child(int index) const
{
    // Index -1 or one past the end gives null, not undefined access.
    if (index < 0 || index >= ChildCount()) return nullptr;
    return m_children[size_t(index)].get();
}

int NetListElement::IndexOf(const NetListElement* child) const
{
    for (int i = 0; i < ChildCount(); ++i) {
        if (m_children[size_t(i)].get() == child) return i;
    }
    return -1;
}

NetListElement* NetListElement::InsertChild(int index, std::unique_ptr<NetListElement> child)
{
    // Example: with two children, index -3 inserts first and index 99 inserts last.
    const auto at = m_children.begin() + std::clamp<qsizetype>(index, 0, qsizetype(m_children.size()));
    return m_children.insert(at, std::move(child))->get();
}

NetListElement* NetListElement::AppendChild(std::unique_ptr<NetListElement> child)
{
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

NetListElement* NetListElement::AppendChild(const QString& name)
{
    return AppendChild(std::make_unique<NetListElement>(name));
}

std::unique_ptr<NetListElement> NetListElement::TakeChild(int index)
{
    if (index < 0 || index >= ChildCount()) return nullptr;
    std::unique_ptr<NetListElement> child = std::move(m_children[size_t(index)]);
    // The slot was emptied by the move above; erasing it shifts the later children down by one
    // index.
    m_children.erase(m_children.begin() + index);
    return child;
}

void NetListElement::RemoveChild(int index)
{
    // The handed-back child is not kept, so it and its subtree are destroyed here.
    TakeChild(index);
}

int NetListElement::RemoveChildrenWhere(const std::function<bool(const NetListElement&)>& test)
{
    // A test reads each child's attributes, which lie apart in memory: a
    // large list walked cold waits for each in turn. Asking for all of them
    // first lets those waits overlap.
    for (const auto& child : m_children)
        __builtin_prefetch(child.get());
    for (const auto& child : m_children)
        __builtin_prefetch(child->m_attributes.constData());
    for (const auto& child : m_children) {
        if (!child->m_attributes.isEmpty()) __builtin_prefetch(child->m_attributes.constFirst().second.constData());
    }
    // std::erase_if removes in one pass and keeps the order of the children that stay. Removed
    // children are destroyed with their subtrees, and it returns how many went.
    return int(std::erase_if(m_children, [&test](const std::unique_ptr<NetListElement>& child) { return test(*child); }));
}

NetListElement* NetListElement::FindChild(const QString& elementName, const QString& nameAttribute) const
{
    // The attribute name is built once and reused on every call.
    static const QString name = QStringLiteral("name");
    for (const auto& child : m_children) {
        if (child->m_name == elementName && child->AttributeValue(name) == nameAttribute)
            return child.get();
    }
    return nullptr;
}

std::unique_ptr<NetListElement> NetListElement::Clone() const
{
    // Attributes are copied as a list, and children through recursive Clone calls, so the copy
    // shares nothing with the source.
    auto copy = std::make_unique<NetListElement>(m_name);
    copy->m_attributes = m_attributes;
    for (const auto& child : m_children)
        copy->m_children.push_back(child->Clone());
    return copy;
}

} // namespace quillon
