#pragma once

#include <QQuickImageProvider>

namespace tavro {

/// Serves stored cover images as "image://covers/<percent-encoded book id>/<stamp>": the Base64 text of the
/// library entry, decoded. A cover that does not decode yields a null image.
class CoverImageProvider : public QQuickImageProvider {
public:
    static constexpr auto providerId = "covers";

    CoverImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    /// The decoded image bytes of a Base64 text, when it decodes and holds a readable image.
    static std::optional<QByteArray> decodeCover(const QString &base64);
};

} // namespace tavro
