/*
 * Converts the pair of ids to and from JSON and checks their form. Decoding does not call
 * validate, so whoever reads a scope must do so.
 */
#include "service/native_scope.h"

#include "service/strict_json.h"
#include "service/wire_rules.h"

using namespace Qt::StringLiterals;

namespace trelbo {

void NativeScope::validate() const
{
    wire::require(wire::isScopeId(workspace_id));
    wire::require(wire::isScopeId(connection_id));
}

QJsonObject NativeScope::toJson() const
{
    return {{"workspace_id"_L1, workspace_id}, {"connection_id"_L1, connection_id}};
}

NativeScope NativeScope::fromJson(const QJsonObject& object)
{
    // Both ids are strings filled by position; swapping them would compile.
    return {
        json::required<QString>(object, "workspace_id"_L1),
        json::required<QString>(object, "connection_id"_L1),
    };
}

} // namespace trelbo
