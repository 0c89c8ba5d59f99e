// SPDX-License-Identifier: GPL-3.0-or-later
/* libmsc.so: text to speech through six C entry points.
 *
 * A caller initialises the library once, then for each text begins a session, puts the
 * text, takes audio until the synthesis status says the last chunk has been handed out,
 * and ends the session. Every call may come from any thread. The library synthesises in
 * engine worker processes (tavimar-engine, beside the library), so a failure there fails
 * only the session it worked for. Audio is 16-bit little-endian mono PCM at the session's
 * rate; a session holds at most a few MB of it until the caller takes it (its worker waits
 * meanwhile).
 */
#ifndef TAVIMAR_MSC_H
#define TAVIMAR_MSC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the entry points. Only MSC_OK is success; the distinct failure values are
 * for a log or a debugger. */
enum {
    MSC_OK = 0,
    MSC_NOT_INITIALISED = 10001,     /* no QTTSInit yet, or QTTSFini since */
    MSC_ALREADY_INITIALISED = 10002, /* QTTSInit twice without QTTSFini */
    MSC_NULL_ARGUMENT = 10003,       /* a required pointer was null */
    MSC_BAD_CONFIG = 10004,          /* QTTSInit's key=value text is malformed */
    MSC_BAD_PARAMS = 10005,          /* QTTSSessionBegin's parameter text is malformed */
    MSC_UNKNOWN_SESSION = 10006,     /* no session with that id (ended, or never begun) */
    MSC_ENGINE_UNAVAILABLE = 10007,  /* the synthesiser cannot speak, or failed on the text */
    MSC_TIMEOUT = 10008,             /* no audio came within the configured timeout */
    MSC_OUT_OF_RESOURCES = 10009,    /* memory or threads ran out */
    MSC_ENGINE_FAILED = 10010,       /* the synthesiser's worker process died or stopped answering
                                      * on the session's text; the audio before that was handed
                                      * out, the rest is lost, and the next session gets a new
                                      * worker */
    MSC_INTERNAL_ERROR = 10011,      /* an unexpected fault inside the library stopped the call */
    MSC_NO_READING_DATA = 10012,     /* QTTSInit with reading_data=required: the Chinese reading
                                      * data cannot be loaded (the library stays uninitialised) */
    MSC_LIBRARY_NOT_LOADED = 10013,  /* from a run-time loader, never the library: the library
                                      * file cannot be loaded */
    MSC_EXPORT_MISSING = 10014       /* from a run-time loader, never the library: the file lacks
                                      * one of the six entry points */
};

/* Failures are also told on standard error, one line per failed call:
 *     libmsc: <entry point>: <reason> (<value>)
 * so a log shows why without a debugger. No C++ exception ever leaves an entry point: memory
 * or threads running out give MSC_OUT_OF_RESOURCES, any other fault MSC_INTERNAL_ERROR.
 *
 * Null pointers: a parameter documented as unused may be null, and so may QTTSAudioGet's
 * errorCode when the caller does not want it; every other pointer is required, and a null
 * one fails the call with MSC_NULL_ARGUMENT (QTTSSessionBegin without status, which has
 * nowhere to say so, only gives null). */

/* Synthesis status handed out by QTTSAudioGet. */
enum {
    MSC_SYNTH_IN_PROGRESS = 1, /* more audio is coming: call again */
    MSC_SYNTH_COMPLETE = 2     /* this call handed out the session's last audio */
};

/* Starts the library. config: comma-separated key=value pairs, e.g.
 * "server_url=localhost:80/index.htm,appid=b3d91a06,timeout=10000,coding_libs=speex.dll,max_text_size=2048".
 * timeout (ms) bounds the wait for audio and for an answer from a worker; max_text_size
 * (bytes) is the longest piece handed to the synthesiser at once, longer texts are cut at
 * sentence ends. workers=N (1..64, default: the number of online cores) is how many
 * worker processes synthesise at once: as many sessions, or the pieces of one long text,
 * whose audio is still handed out in order.
 *
 * The Chinese reading data stands in "zh" beside the library. Without it the library still
 * starts and reads Mandarin unaided, saying so once on standard error:
 *     libmsc: no Chinese reading data in <folder> (<why>); Mandarin is read without it
 * A caller for which unaided Mandarin is no good passes reading_data=required and then gets
 * MSC_NO_READING_DATA instead (and may start again without the key to go on unaided);
 * reading_data=optional is the default. */
int QTTSInit(const char* config);

/* Begins a session. params holds the ten pairs ssm, ent, vcn, spd, vol, ttp, tte, bgs,
 * aue, auf, e.g. "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=UTF8,bgs=0,
 * aue=speex;7,auf=audio/L16;rate=16000". Gives the session id (valid until the session
 * ends) and MSC_OK in *status, or null and the reason. */
const char* QTTSSessionBegin(const char* params, int* status);

/* Queues length bytes of text in the session's text encoding (tte). params is unused. */
int QTTSTextPut(const char* sessionId, const char* text, unsigned int length, const char* params);

/* The next chunk of audio: *length bytes, valid until the next call for the session (null
 * when none is ready yet). *synthStatus is MSC_SYNTH_COMPLETE with the last chunk;
 * *errorCode is MSC_OK or why the synthesis stopped. errorCode may be null: a failure then
 * still ends with MSC_SYNTH_COMPLETE and no audio. */
const void* QTTSAudioGet(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode);

/* Ends a session; a synthesis under way for it stops. hint is unused. */
int QTTSSessionEnd(const char* sessionId, const char* hint);

/* Ends every session and the library. */
int QTTSFini(void);

/* The entry points as function-pointer types, for callers that load the library at run time. */
typedef int (*QTTSInitFn)(const char* config);
typedef const char* (*QTTSSessionBeginFn)(const char* params, int* status);
typedef int (*QTTSTextPutFn)(const char* sessionId, const char* text, unsigned int length, const char* params);
typedef const void* (*QTTSAudioGetFn)(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode);
typedef int (*QTTSSessionEndFn)(const char* sessionId, const char* hint);
typedef int (*QTTSFiniFn)(void);

/* The file a run-time loader opens. */
#define MSC_LIBRARY_FILE "libmsc.so"

#ifdef __cplusplus
}
#endif

#endif
