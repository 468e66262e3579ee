// The sources of capture samples: Polhemus ".dat" files (text blocks of sensor records, 30
// samples a second), Acti ".akt" files (a header, then x y z per sensor per frame) and the
// UltraTrak capture server (text datagrams over UDP, told "[RUN]\n" when a capture starts
// and "[STOP]\n" when it ends). Each reads the figure's capture map first, converts every
// sample and keys it when the capture step has passed since the last key.
#pragma once

#include <cstdio>

struct CaptureSession;
struct CaptureInput;

// A datagram of the capture server holds at most this many bytes.
constexpr int kUltraTrakDatagramSize = 1700;
// Datagrams read in search of one whose declared length is right before the server
// counts as failed.
constexpr int kUltraTrakAttempts = 25000;
// The server counts as silent after this many waits for a datagram, each as long as
// kUltraTrakWaitMicroseconds: 2.5 seconds, whatever the machine's speed.
constexpr int kUltraTrakSilentWaits = 250;
constexpr int kUltraTrakWaitMicroseconds = 10000;

// One line of at most size - 1 characters, its line feed kept; a zero byte is read as a
// blank. Null on a read error, else buffer (empty at the end of the file).
char* ReadCaptureLine(char* buffer, int size, std::FILE* file);

// Results of one sensor record.
enum SensorRecordResult { RECORD_USED = 0, RECORD_SKIPPED = 1, RECORD_BAD = 2 };
// One sensor record "xUsT x n n n ...": unit digit U, status s, station digit T, then 3
// (position), 4 (quaternion), 6 (position, Euler angles) or 7 (position, quaternion)
// numbers, stored in sensor (U - 1) x 4 + (T - 1) with y plus unit U's transmitter
// offset. With testStatus, a status other than "1" or "*" skips the record; a unit or
// station outside the 32 sensors skips it too. Another count of numbers, or a number that
// is not finite, makes it bad.
SensorRecordResult ParseSensorRecord(const char* line, CaptureInput* input, bool testStatus);

// One Polhemus sample (two blocks, each a header line "x n x L x H x S" and (L - H) / S
// records) read into the sensors and converted. 1, or 0 when it does not read.
int ReadPolhemusFrame(CaptureSession* session, std::FILE* file, CaptureInput* input);
// The Acti header line "Frames = n Sensors = n Rate = n": 1 with the three numbers, 0
// when it does not read or names no sensors or no rate.
int ReadActiHeader(std::FILE* file, int* frames, int* sensors, int* sampleRate);
// One Acti frame (a line "x y z" per sensor) read into the sensors and converted.
int ReadActiFrame(CaptureSession* session, std::FILE* file, CaptureInput* input);

// The sources: 1 when the capture ended normally, 0 when it failed (the Polhemus source
// also gives 1 when its file dialog is cancelled).
int CapturePolhemusFile(CaptureSession* session);
int CaptureActiFile(CaptureSession* session);
int CaptureUltraTrak(CaptureSession* session);
// FastTrak has no device here.
int CaptureFastTrak(CaptureSession* session);
int CaptureFastTrakFrame(CaptureSession* session);

// ---- The UltraTrak client --------------------------------------------------------------

// Tokens of a text split at any of the delimiters: with text the scan starts there;
// with null it goes on after the last token, first putting back the delimiter that
// ended it.
struct TokenCursor {
    char* next = nullptr;  // where the next scan starts
    char* cut = nullptr;   // the delimiter replaced by the last token's zero, or null
    char cutCharacter = 0;
};
char* NextToken(TokenCursor* cursor, char* text, const char* delimiters);

// The declared length of a datagram of n bytes (its header's fourth word) equals n.
bool UltraTrakLengthMatches(const char* text, int n);
// A datagram (a zero-terminated text of lines ending "\r\n": the header "x n x L x H x S",
// then (L - H) / S records) read into the sensors: 1, or 2 when it is not a sample (an
// incomplete header, fewer lines than it declares, or a bad record). The text is cut
// into lines in place.
int ParseUltraTrakDatagram(char* text, CaptureInput* input);

// Reads the map (".ca2"), opens the link and tells the server "[RUN]\n". 1, or 0.
int UltraTrakOpen(CaptureSession* session, CaptureInput* input);
// Frees the map, tells the server "[STOP]\n" and closes the link.
void UltraTrakClose(CaptureSession* session, CaptureInput* input);
int UltraTrakSend(CaptureSession* session, const char* text);
// The next datagram whose declared length is right, zero-terminated in buffer: 1, or 0
// when the server is silent or kUltraTrakAttempts datagrams brought none.
int UltraTrakReceive(CaptureSession* session, char* buffer, int size);
// The next sample: 0 when the server is silent, 2 when the datagram is no sample, else
// the conversion's 1 (or 0 when memory ran out).
int UltraTrakReadFrame(CaptureSession* session, CaptureInput* input);
// The session's clock in frames.
double CaptureClockFrames(const CaptureSession* session);
