#pragma once

#include <QString>
#include <cstdint>

// The progress code the worker posts when the build has ended: the window closes with OK.
// The other codes come from the build (BuildProgress), discovery (DiscoveryProgress) and
// the HTTP client's uploads (kProgress...).
inline constexpr int kProgressWorkerDone = 14;

// What the progress window shows, and how each progress code changes it: the bar, the
// label above it and the upload figures below it. The Qt dialog and the console bar both
// draw from it, so they show the same thing.
class CProgressState {
public:
    static constexpr int kRangeMin = 0;
    static constexpr int kRangeMax = 100;

    // What a code changed.
    struct Change {
        bool bBar = false;
        bool bLabel = false;
        bool bFigures = false;
        bool bClose = false;  // the worker has finished: the window closes with OK
    };

    CProgressState();

    Change Handle(int code, std::int64_t param, const QString& text);

    int Position() const { return m_nPosition; }
    const QString& Label() const { return m_sLabel; }
    const QString& Figures() const { return m_sFigures; }
    // Whole bar steps a stage code moves the bar by.
    int StageSteps() const { return static_cast<int>(m_fStageIncrement); }

private:
    void Advance(int steps);
    void AdvanceTo(int target);
    void CountBytes(std::int64_t bytes);

    int m_nPosition = kRangeMin;
    float m_fStageIncrement;
    std::int64_t m_nBytesCounted = 0;
    std::int64_t m_nUploadTotal = -1;
    QString m_sLabel;
    QString m_sFigures;
    // The share and total m_sFigures was last formatted for.
    int m_nFiguresTarget = -1;
    std::int64_t m_nFiguresTotal = -1;
};
