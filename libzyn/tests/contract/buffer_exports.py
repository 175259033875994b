#!/usr/bin/env python3
"""Lists the exports of ZYNApi.h that write into a caller's buffer, from the
header and the tables it expands, and checks that each has a row in the
buffer contract (or is named below with the reason it has none).

  buffer_exports.py <include dir>                    the list
  buffer_exports.py <include dir> --check <file>...  each export a row in the files
"""
import re
import sys

# Pointers to one number are written as one value; these exports take a
# block of numbers there instead.
BLOCKS = {
    'ZYN_SDCardRead', 'ZYN_PDReadHistogram', 'ZYN_ReadBlockUserRegister', 'ZYN_WaveformAveragingGetWaveform',
    'ZYN_TriggeredStreamingGetWaveformV5', 'ZYN_GetInterleavingIPCalibration', 'ZYN_ReadADCCalibration',
    'ZYN_TriggeredStreamingParseDataStream', 'ZYN_WaveformAveragingParseDataStream', 'ZYN_MemoryDump',
    'ZYN_MemoryDumpRecords', 'ZYN_ParseEEPROMBlock', 'ZYN_ReadDataFromBKU', 'unpack10to16',
}

# Exports that write one character or byte through a char or byte pointer.
SCALARS = {'ZYN_GetFPGATempGrade', 'ZYN_GetAfeSwitch', 'ZYN_DACSpiRead', 'ZYN_TriggeredStreamingGetStatusV5',
           'ZYN_WaveformAveragingGetStatus'}

# Exports whose pointers the library reads (or keeps), never writes.
INPUTS = {
    'ZYN_SetInterleavingIPCalibration', 'ZYN_WriteADCCalibration', 'ZYN_ProcessorFlashControlData',
    'ZYN_AWGWriteSegment', 'ZYN_AWGWriteSegments', 'ZYN_AWGWritePlaylist', 'ZYN_WriteDataToBKU',
    'ZYN_WriteBlockUserRegister', 'ZYN_WriteUserRegister', 'ZYN_SetUserLogicFilter', 'ZYN_SetEqualizerSDR',
    'ZYN_SendWrCommand', 'ZYN_WrWriteSpiFlash', 'ZYN_WrWriteFileToLM32Mem', 'ZYN_WriteToDataEP',
    'ZYN_FX2WriteRequest', 'ZYN_SetupEventSource', 'ZYN_SetupFunction', 'ZYN_SetParameters', 'ZYN_MemoryShadow',
    'ZYN_WriteInternal003', 'ZYN_SetupInternal007', 'ZYN_SetupRecordSegmenter', 'ZYN_MVRSetThresholdFilter',
    'ZYN_PDSetupTriggerCoincidenceCore', 'ZYN_SetupDMADev2GPUDGMA', 'ZYN_SetupDMADev2GPUDDMA',
    'ZYN_ParseTriggeredStreamingHeader', 'ZYN_PlotAssist', 'ZYN_ReturnRecordBuffer', 'ZYN_SpiSend',
    'ZYN_WaitforGPUMarker', 'ZYNControlUnit_PlotAssist', 'ZYN_StorePCIeConfig', 'ZYN_ReloadPCIeConfig',
    'ZYN_RegisterNameLookup', 'ZYN_MultiRecordSetupGP',
}

# Buffer exports without a row here, and why.
NOT_RUN = {}

HANDLES = {'void* cu', 'ZYNData* data'}


def split_params(text):
    out, depth, cur = [], 0, ''
    for ch in text:
        if ch == ',' and depth == 0:
            out.append(cur.strip())
            cur = ''
            continue
        depth += ch == '('
        depth -= ch == ')'
        cur += ch
    if cur.strip():
        out.append(cur.strip())
    return [p for p in out if p and p != 'void' and p != '...']


def exports(include):
    found = {}
    ops = open(include + '/zyn/ZYNOperations.def').read()
    for m in re.finditer(r'^ZYN_OP\(([^,]+), (\w+), \d+, \((.*)\), \w+, EXPORTED\)', ops, re.M):
        found['ZYN_' + m.group(2)] = (m.group(1).strip(), split_params(m.group(3)))
    cu = open(include + '/zyn/ZYNControlUnitFunctions.def').read()
    for m in re.finditer(r'^ZYN_CU_(?:FORMAT_)?FUNCTION\(([^,]+), (\w+),\s*\(([^)]*)\)', cu, re.M):
        found['ZYNControlUnit_' + m.group(2)] = (m.group(1).strip(), split_params(m.group(3)))
    api = open(include + '/ZYNApi.h').read()
    for m in re.finditer(r'^ZYN_EXPORT ([\w\s\*]+?)\b(\w+)\(([^;]*)\);', api, re.M):
        found[m.group(2)] = (m.group(1).strip(), split_params(' '.join(m.group(3).split())))
    return found


def buffers(name, params):
    """The parameters an export writes a buffer through."""
    if name in INPUTS:
        return []
    out = []
    for p in params:
        if p in HANDLES or '*' not in p or p.startswith('const') or 'const*' in p.replace(' ', '') \
                or p.startswith('char const'):
            continue
        kind = p.replace(' ', '')
        scalar = re.match(r'^(unsigned(int|char|short|long|longlong)?|int|short|long|longlong|float|double|'
                          r'u?int(8|16|32|64)_t)\*\w*$', kind)
        if name in SCALARS or (scalar and name not in BLOCKS and not kind.startswith(('char*', 'short*'))):
            continue
        if name == 'ZYN_ParseEEPROMBlock' and kind.startswith('char*'):
            continue  # the tag and the format are read
        if kind in ('void**',) and name in ('ZYN_WaitForRecordBuffer', 'ZYN_MVRWaitForWFABuffer'):
            continue  # the library hands out its own buffer
        if kind.startswith(('ZYNData**', 'ZYNInfoListEntry**')):
            continue
        out.append(p)
    return out


def main(argv):
    include = argv[1]
    table = {n: buffers(n, p) for n, (r, p) in exports(include).items()}
    table = {n: b for n, b in table.items() if b}
    if '--check' not in argv:
        for n in sorted(table):
            print(f'{n}: {", ".join(table[n])}' + (f'  [no row: {NOT_RUN[n]}]' if n in NOT_RUN else ''))
        return 0
    text = ''.join(open(f).read() for f in argv[argv.index('--check') + 1:])
    missing = [n for n in sorted(table) if n not in NOT_RUN and not re.search(r'"' + n + r'[ "]', text)
               and not (n.startswith('ZYN_GetData') and 'ZYN_RECORD_READS(ZYN_)' in text)]
    stale = [n for n in NOT_RUN if n not in table]
    for n in missing:
        print(f'{n} writes into a caller buffer ({", ".join(table[n])}) and has no contract row')
    for n in stale:
        print(f'{n} is listed without a row but takes no buffer')
    print(f'{len(table)} buffer-taking exports, {len(table) - len(missing) - len(NOT_RUN)} with rows, '
          f'{len(NOT_RUN)} without (named with the reason)')
    return 1 if missing or stale else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
