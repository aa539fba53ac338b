/*
 * Compares the province name exactly with four full names, so 北京 without its 市 gives false.
 */
#include "platform/text/Municipality.h"

#include <QStringList>

bool vt::text::isMunicipality(const QString& province)
{
    static const QStringList municipalities = {QStringLiteral("北京市"), QStringLiteral("天津市"),
                                               QStringLiteral("上海市"), QStringLiteral("重庆市")};
    return municipalities.contains(province);
}
