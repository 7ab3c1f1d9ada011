#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class CEvent;
class CProgressHandle;

// An open file given to addSegment: a POSIX descriptor, owned by the segment from then on.
using KpFileHandle = int;
inline constexpr KpFileHandle kInvalidFileHandle = -1;

// Upload files are read and handed to the connection in pieces of this size, so a body
// of any size needs memory only for the segment headers and the small data segments.
inline constexpr qint64 kFilePieceSize = 32768;
// What libcurl is handed per read of a streamed body: several whole file pieces, so a
// large upload costs few socket writes. Progress and cancel checks stay per piece.
inline constexpr long kUploadBufferSize = 262144;

// Progress codes the send posts to the progress dialog.
inline constexpr int kProgressSendStart = 11;
inline constexpr int kProgressSegmentHeader = 12;
inline constexpr int kProgressPieceWritten = 13;
inline constexpr int kProgressFileStart = 15;

// One part of a request body: header text, then bytes or the rest of a file, then CRLF.
struct CHttpSegment {
    CHttpSegment() = default;
    CHttpSegment(const CHttpSegment&) = delete;
    CHttpSegment& operator=(const CHttpSegment&) = delete;
    ~CHttpSegment();

    QByteArray header;
    QByteArray data;
    KpFileHandle file = kInvalidFileHandle;
    // The file's size when the body length was announced; streaming never sends more.
    qint64 announcedFileSize = 0;
    // The file goes as its base64 text, encoded piece by piece while it streams (a SOAP
    // body carries binary content so); the announced length is that of the text.
    bool bBase64 = false;
};

// The segment list of a request and its multipart boundary.
class CRequestBody {
public:
    // Makes a new "_KP…KP_" boundary from the UTC time and returns the Content-type
    // header line that names it.
    QString addMimeBoundaryHeader(const QString& contentType);
    int addSegment(const char* data, qint64 length, const char* headerText);
    int addSegment(KpFileHandle file, const char* headerText);
    // A file sent as its base64 text after `before` (no boundary, no CRLF after
    // `before`); the segment ends with CRLF as every segment does.
    int addBase64FileSegment(KpFileHandle file, const QByteArray& before);
    void Clear();

    // The Content-Length of the body; takes each file's size at this moment.
    qint64 Length();

    const QString& boundary() const { return m_sBoundary; }
    const std::vector<std::unique_ptr<CHttpSegment>>& segments() const { return m_segments; }
    const QByteArray& boundaryEnd() const { return m_boundaryEnd; }

private:
    std::vector<std::unique_ptr<CHttpSegment>> m_segments;
    QString m_sBoundary;
    QByteArray m_boundaryStart;  // "--" + boundary + CRLF
    QByteArray m_boundaryEnd;    // "--" + boundary + "--" + CRLF
};

// How one streaming of the body ended when it did not complete.
struct CBodyStreamFailure {
    int contextText = 0;     // string-table number of the failed step
    unsigned long code = 0;  // Windows error number
};

// Hands a CRequestBody to libcurl's read callback in order: each segment's header text,
// its bytes, its file in 32 KiB pieces, CRLF; then the closing boundary. Progress goes to
// `progress` and the cancel event is tested between writes, both only when the client
// has a progress window. Rewind() starts again from the first byte, for resends.
class CBodyStream {
public:
    CBodyStream(CRequestBody& body, CProgressHandle* progress, CEvent& cancelEvent);

    // Fills up to `capacity` bytes; 0 at the end. Returns kAbort when the send must stop
    // (cancelled() or failure() tell why).
    static constexpr size_t kAbort = static_cast<size_t>(-1);
    size_t Fill(char* buffer, size_t capacity);
    void Rewind();

    bool cancelled() const { return m_bCancelled; }
    const CBodyStreamFailure& failure() const { return m_failure; }
    bool failed() const { return m_failure.contextText != 0; }

private:
    enum class Phase { SegmentStart, Header, Data, FileStart, File, Crlf, End, Done };

    bool CancelRequested();
    bool ConfirmPiece();
    void Post(int code, qint64 param);
    size_t Copy(const QByteArray& bytes, char* buffer, size_t capacity);
    // Reads the next piece of a base64 segment's file and writes its text at
    // buffer + filled; false when the file could not be read.
    bool FillBase64Piece(CHttpSegment& segment, char* buffer, size_t& filled, size_t room);

    CRequestBody& m_body;
    CProgressHandle* m_pProgress;
    CEvent& m_cancelEvent;
    size_t m_nSegment = 0;
    Phase m_phase = Phase::SegmentStart;
    qint64 m_nOffset = 0;          // within the current header, data, CRLF or boundary end
    qint64 m_nFileOffset = 0;      // bytes of the current file sent
    qint64 m_nPieceToConfirm = 0;  // a file piece handed over, not yet followed by a check
    bool m_bCancelled = false;
    CBodyStreamFailure m_failure;
};
