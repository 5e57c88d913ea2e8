// The DEFLATE decoder (RFC 1951) of deflated entries: its one procedure and the faults it tells. Its parts
// (the compressed input, the decoding tables, the window) are declared in inflate_internal.h.
#pragma once

// Decodes one entry from InputFile into the output sink (decode/sink.h), with the same set-up as
// CopyStored. A damaged entry stops at the first fault: the bytes since the last full-window write are not
// written, so the entry fails its CRC check. InflateFault tells which fault it was.
void Inflate();

// ---- Faults ------------------------------------------------------------------------------------------
// Each fault that ends the decoding of an entry; InflateFault holds the last one (InflateOk on success).
enum InflateFaultCode {
  InflateOk = 0,
  InflateNoMemory,          // a buffer or a table could not be allocated
  InflateBadBlockType,      // block type 3
  InflateBadStoredLength,   // NLEN is not the one's complement of LEN
  InflateBadCodeLengths,    // the code-length code is empty, incomplete or over-subscribed
  InflateBadRepeat,         // a code-length repeat runs past the literal/length and distance lengths
  InflateBadLiteralCode,    // the literal/length code is empty, incomplete or over-subscribed
  InflateBadDistanceCode,   // the distance code is over-subscribed
  InflateInvalidCode,       // a free code, symbols 286 and 287, 30 and 31, a length without distance code
  InflateDistanceTooFar,    // a distance that reaches before the first byte of the entry's output
  InflateInputEnded,        // the data ended inside the stream: bits past its end would have been used
};
extern int InflateFault;
