/* BassmodApi.h: the interface of libbassmod.so, a small tracker-module player
 * library with a plain C interface.
 *
 * libbassmod.so decodes MOD/S3M/XM/IT modules with libopenmpt and plays them
 * through SDL2 audio on a thread of its own: once BASSMOD_MusicPlay returns,
 * the caller never has to call the library again for the music to go on.
 * One output and one loaded tune at a time. All functions may be called from
 * any one thread (not from several at once); they only hold the output's lock
 * for the few microseconds that a state change takes.
 *
 * Conventions: BASSMOD_BOOL results are 1 on success and 0 on failure, and
 * then BASSMOD_ErrorGetCode() says why. Positions pack an order number into
 * the low 16 bits and a row number into the high 16 bits
 * (BASSMOD_POS(order, row)). Volumes and similar levels are percentages.
 *
 * The intro loads this library at run time (src/music/BASSMOD_Dynamic.h), so
 * besides the prototypes this header gives a pointer type per entry point,
 * named BASSMOD_<Name>_Proc. Define BASSMOD_NO_PROTOTYPES to get the types
 * and constants only.
 */
#ifndef KVVN_BASSMOD_H
#define KVVN_BASSMOD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(BASSMOD_BUILD)
#define BASSMOD_API __attribute__((visibility("default")))
#else
#define BASSMOD_API
#endif

typedef int32_t BASSMOD_BOOL;

/* The version this header describes: major in the high 16 bits. */
#define BASSMOD_VERSION 0x00070000u

/* Packs an order and a row into a position value. */
#define BASSMOD_POS(order, row) ((uint32_t)(order) | ((uint32_t)(row) << 16))
#define BASSMOD_POS_ORDER(pos) ((uint32_t)(pos) & 0xFFFFu)
#define BASSMOD_POS_ROW(pos) ((uint32_t)(pos) >> 16)
/* "Keep the current position" for BASSMOD_MusicPlayEx. */
#define BASSMOD_POS_CURRENT 0xFFFFFFFFu

/* Error codes (BASSMOD_ErrorGetCode). */
enum {
  BASSMOD_OK = 0,
  BASSMOD_ERROR_INIT = 1,       /* BASSMOD_Init has not succeeded */
  BASSMOD_ERROR_ALREADY = 2,    /* already initialised */
  BASSMOD_ERROR_DEVICE = 3,     /* no such device, or it cannot be opened */
  BASSMOD_ERROR_DRIVER = 4,     /* the audio subsystem cannot be started */
  BASSMOD_ERROR_PARAM = 5,      /* an argument is out of range */
  BASSMOD_ERROR_FILEOPEN = 6,   /* the file cannot be opened or read */
  BASSMOD_ERROR_FORMAT = 7,     /* the data is not a module we can play */
  BASSMOD_ERROR_NOMUSIC = 8,    /* no tune is loaded */
  BASSMOD_ERROR_POSITION = 9,   /* the position is outside the tune */
  BASSMOD_ERROR_NOTPLAYING = 10,/* the tune is not playing (or paused) */
  BASSMOD_ERROR_SYNC = 11,      /* no free sync slot, or no such sync */
  BASSMOD_ERROR_MEM = 12,       /* out of memory */
  BASSMOD_ERROR_FILETYPE = 13,  /* the file is not a regular file (a FIFO, a directory, a device) */
  BASSMOD_ERROR_FILESIZE = 14,  /* the tune is larger than BASSMOD_MAX_MODULE_BYTES */
  BASSMOD_ERROR_RANGE = 15,     /* Offset and Length reach outside the file or the memory */
  BASSMOD_ERROR_READ = 16       /* reading the file failed or came out short */
};

/* The largest tune BASSMOD_MusicLoad accepts, from a file or from memory:
 * 64 MiB, far above any tracker module, and a bound on what a hostile file
 * can make the library allocate. */
#define BASSMOD_MAX_MODULE_BYTES (64u * 1024u * 1024u)

/* BASSMOD_Init flags. */
#define BASSMOD_INIT_MONO 0x1u /* one output channel instead of two */

/* BASSMOD_MusicLoad / BASSMOD_MusicPlayEx flags. */
#define BASSMOD_MUSIC_RAMP 0x1u     /* ramp volume changes to avoid clicks */
#define BASSMOD_MUSIC_LOOP 0x4u     /* play the tune in an endless loop */
#define BASSMOD_MUSIC_POSRESET 0x100u /* stop all notes when the position is changed */

/* BASSMOD_MusicIsActive results. */
#define BASSMOD_ACTIVE_STOPPED 0
#define BASSMOD_ACTIVE_PLAYING 1
#define BASSMOD_ACTIVE_PAUSED 2

/* Sync types (BASSMOD_MusicSetSync). */
#define BASSMOD_SYNC_POS 0u /* param: a position; row 0xFFFF matches any row of the order */
#define BASSMOD_SYNC_END 1u /* the tune reached its end, or went back to an earlier order (its loop) */

/* Called on the mixing thread when a sync fires: Data is the position reached
 * (SYNC_POS) or 0 (SYNC_END). It must return quickly and must not call the
 * library. */
typedef void BASSMOD_SYNCPROC(uint32_t Handle, uint32_t Data, void* User);

/* 0x00070000. */
typedef uint32_t (*BASSMOD_GetVersion_Proc)(void);
/* Name of output device Device (1 = first; -1 = the default output), or NULL
 * when there is no such device. Valid until the next call. */
typedef const char* (*BASSMOD_GetDeviceDescription_Proc)(int32_t Device);
/* Error code of the most recent call. */
typedef int32_t (*BASSMOD_ErrorGetCode_Proc)(void);
/* Starts the audio subsystem and opens output Device (-1 = default, n >= 1 as
 * numbered by GetDeviceDescription) at Freq Hz, 16-bit, stereo unless Flags
 * has BASSMOD_INIT_MONO. Freq is 8,000 to 192,000. */
typedef BASSMOD_BOOL (*BASSMOD_Init_Proc)(int32_t Device, uint32_t Freq, uint32_t Flags);
/* Frees the tune, closes the output and stops the audio subsystem. Safe when
 * not initialised. Not done when the library is unloaded: the host calls it
 * first (while the output is open the library keeps itself mapped). */
typedef void (*BASSMOD_Free_Proc)(void);
/* Share of one processor core that mixing takes, in percent (averaged). */
typedef float (*BASSMOD_GetCPU_Proc)(void);
/* Output volume 0..100, or -1 when not initialised. */
typedef int32_t (*BASSMOD_GetVolume_Proc)(void);
typedef BASSMOD_BOOL (*BASSMOD_SetVolume_Proc)(uint32_t Volume);
/* Loads a tune, replacing any loaded one; it starts stopped at order 0.
 * Mem = 0: File is a zero-terminated path to a regular file, opened
 * non-blocking (a FIFO or a device never stalls the call: ERROR_FILETYPE);
 * Offset is where the tune starts in the file, Length its size (0 = up to
 * the end of the file); both must lie inside the file (ERROR_RANGE). Mem != 0:
 * File points to Length bytes in memory (Offset is added to it); the bytes
 * are copied; Length 0 is ERROR_PARAM and an Offset + Length that wraps
 * around the address space ERROR_RANGE. Either way at most
 * BASSMOD_MAX_MODULE_BYTES (ERROR_FILESIZE). Flags: BASSMOD_MUSIC_RAMP | LOOP
 * | POSRESET. Every failure has its own error code. */
typedef BASSMOD_BOOL (*BASSMOD_MusicLoad_Proc)(BASSMOD_BOOL Mem, const void* File, uint32_t Offset,
                                               uint32_t Length, uint32_t Flags);
/* Releases the loaded tune, if any (syncs go with it). */
typedef void (*BASSMOD_MusicFree_Proc)(void);
/* Plays the tune: from the start after a load or a stop, from where it was
 * after a pause. */
typedef BASSMOD_BOOL (*BASSMOD_MusicPlay_Proc)(void);
/* Plays from Pos (BASSMOD_POS_CURRENT keeps the position), with new Flags
 * (-1 keeps them); Reset stops all sounding notes first. */
typedef BASSMOD_BOOL (*BASSMOD_MusicPlayEx_Proc)(uint32_t Pos, int32_t Flags, BASSMOD_BOOL Reset);
/* Amplification 0..100 of the tune; 50 (the default) is unity gain, every
 * step of 50 doubles or halves it, 0 is silence. */
typedef BASSMOD_BOOL (*BASSMOD_MusicSetAmplify_Proc)(uint32_t Amp);
/* Stereo separation 0 (mono) .. 100 (full, the default). */
typedef BASSMOD_BOOL (*BASSMOD_MusicSetPanSep_Proc)(uint32_t PanSep);
/* Row resolution of GetPosition: with Scale s (1..256, default 1) the row
 * field holds row * s + the part of the current row already played, in
 * steps of 1/s. */
typedef BASSMOD_BOOL (*BASSMOD_MusicSetPositionScaler_Proc)(uint32_t Scale);
/* BASSMOD_ACTIVE_STOPPED, _PLAYING or _PAUSED. */
typedef int32_t (*BASSMOD_MusicIsActive_Proc)(void);
/* Stops the tune and rewinds it to the start. */
typedef BASSMOD_BOOL (*BASSMOD_MusicStop_Proc)(void);
/* Halts the tune where it is; Play resumes. */
typedef BASSMOD_BOOL (*BASSMOD_MusicPause_Proc)(void);
/* PlayLen = 0: number of orders; otherwise the play time of one pass in
 * milliseconds. 0xFFFFFFFF on error. */
typedef uint32_t (*BASSMOD_MusicGetLength_Proc)(BASSMOD_BOOL PlayLen);
/* Moves playback to Pos; with BASSMOD_MUSIC_POSRESET all notes stop. */
typedef BASSMOD_BOOL (*BASSMOD_MusicSetPosition_Proc)(uint32_t Pos);
/* Current position (see SetPositionScaler), 0xFFFFFFFF on error. */
typedef uint32_t (*BASSMOD_MusicGetPosition_Proc)(void);
/* Calls Proc when the tune reaches what Type and Param describe. Returns the
 * sync's handle (non-zero), 0 on error. At most 16 syncs. */
typedef uint32_t (*BASSMOD_MusicSetSync_Proc)(uint32_t Type, uint32_t Param, BASSMOD_SYNCPROC* Proc,
                                              void* User);
typedef BASSMOD_BOOL (*BASSMOD_MusicRemoveSync_Proc)(uint32_t Sync);

#ifndef BASSMOD_NO_PROTOTYPES
BASSMOD_API uint32_t BASSMOD_GetVersion(void);
BASSMOD_API const char* BASSMOD_GetDeviceDescription(int32_t Device);
BASSMOD_API int32_t BASSMOD_ErrorGetCode(void);
BASSMOD_API BASSMOD_BOOL BASSMOD_Init(int32_t Device, uint32_t Freq, uint32_t Flags);
BASSMOD_API void BASSMOD_Free(void);
BASSMOD_API float BASSMOD_GetCPU(void);
BASSMOD_API int32_t BASSMOD_GetVolume(void);
BASSMOD_API BASSMOD_BOOL BASSMOD_SetVolume(uint32_t Volume);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicLoad(BASSMOD_BOOL Mem, const void* File, uint32_t Offset,
                                           uint32_t Length, uint32_t Flags);
BASSMOD_API void BASSMOD_MusicFree(void);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicPlay(void);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicPlayEx(uint32_t Pos, int32_t Flags, BASSMOD_BOOL Reset);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicSetAmplify(uint32_t Amp);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicSetPanSep(uint32_t PanSep);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicSetPositionScaler(uint32_t Scale);
BASSMOD_API int32_t BASSMOD_MusicIsActive(void);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicStop(void);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicPause(void);
BASSMOD_API uint32_t BASSMOD_MusicGetLength(BASSMOD_BOOL PlayLen);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicSetPosition(uint32_t Pos);
BASSMOD_API uint32_t BASSMOD_MusicGetPosition(void);
BASSMOD_API uint32_t BASSMOD_MusicSetSync(uint32_t Type, uint32_t Param, BASSMOD_SYNCPROC* Proc,
                                          void* User);
BASSMOD_API BASSMOD_BOOL BASSMOD_MusicRemoveSync(uint32_t Sync);
#endif

#ifdef __cplusplus
}
#endif

#endif /* KVVN_BASSMOD_H */
