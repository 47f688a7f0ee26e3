; The program part of a self-extracting LZH file: an 8086 DOS program (DOS
; 3.0 or later, for the program's own path) that finds the archive right
; behind its own image, extracts every member into the current directory
; with its stored directories, and says what it did.
;
; -lh0- is copied, -lh5-, -lh6- and -lh7- are decoded into one 64 KiB ring
; (a 16-bit offset wraps by itself, so the window size of the method only
; sets the number of position codes), written out in 32 KiB halves.
; Huffman codes are decoded bit by bit against the count of codes of each
; length (canonical codes, shorter ones first): no lookup tables to build,
; which keeps the program small.
;
; Exit codes: 0 all well, 1 a member was not extracted or failed its CRC,
; 2 the archive is damaged or cannot be read (the member being written is
; removed).
;
; Memory: the image segment holds code, data, buffers and the stack (SS = CS,
; SP at its top); the ring is the 64 KiB segment after it.

bits 16
cpu 8086

NC          equ 510          ; literals, lengths 3..256, and the end
NT          equ 19
TBIT        equ 5
CBIT        equ 9
INBUF_SIZE  equ 4096
HBUF_SIZE   equ 4096
PATH_MAX    equ 160

section hdr start=0
        db 'MZ'
        dw file_size % 512
        dw (file_size + 511) / 512
        dw 0                    ; relocations
        dw 2                    ; header paragraphs
        dw min_extra
        dw 0xFFFF
        dw 0                    ; SS: the image segment
        dw 0xFFFE               ; SP
        dw 0                    ; checksum
        dw start                ; IP
        dw 0                    ; CS
        dw 0x1C                 ; relocation table (empty)
        dw 0                    ; overlay
        times 32 - ($ - $$) db 0

section text follows=hdr vstart=0
image_start:
start:
        mov bx, es
        mov ax, cs
        mov ds, ax
        mov es, ax
        cld
        mov di, bss_start
        mov cx, (bss_end - bss_start) / 2
        xor ax, ax
        rep stosw
        mov [psp], bx
        mov ax, cs
        add ax, 0x1000
        mov [wseg], ax
        ; The CRC-16 table (reflected polynomial A001h).
        mov di, crctab
        xor bx, bx
.crc_entry:
        mov ax, bx
        mov cx, 8
.crc_bit:
        shr ax, 1
        jnc .crc_next
        xor ax, 0xA001
.crc_next:
        loop .crc_bit
        stosw
        inc bl
        jnz .crc_entry
        ; Our own path follows the environment's strings and a count word.
        mov es, [psp]
        mov es, [es:0x2C]
        xor di, di
        xor al, al
.env:
        cmp [es:di], al
        je .env_end
        mov cx, 0xFFFF
        repne scasb
        jmp .env
.env_end:
        lea dx, [di + 3]
        push ds
        push es
        pop ds
        mov ax, 0x3D00
        int 0x21
        pop ds
        push ds
        pop es
        mov dx, t_noself
        jc fatal
        mov [arc], ax
        mov word [hpos], file_size

member_loop:
        mov dx, [hpos]
        mov cx, [hpos + 2]
        call seek
        mov dx, hbuf
        mov cx, HBUF_SIZE
        call read_arc
        test ax, ax
        jz .finished
        cmp byte [hbuf], 0
        jne .header
.finished:
        jmp finished
.header:
        mov [hlen], ax
        add ax, hbuf
        mov [hend], ax
        cmp word [hlen], 24
        jb .damaged
        mov si, hbuf + 7
        mov di, packed
        movsw
        movsw
        movsw                   ; orig follows packed
        movsw
        mov word [dirlen], 0
        mov al, [hbuf + 20]
        cmp al, 2
        je .level2
        cmp al, 1
        ja .damaged
        ; Levels 0 and 1: the name in the header, DOS time and date.
        mov si, hbuf + 15
        mov di, ftime
        movsw
        movsw
        mov al, [hbuf + 21]
        xor ah, ah
        mov [namelen], ax
        mov word [nameptr], hbuf + 22
        mov bl, [hbuf]
        xor bh, bh
        lea cx, [bx + 2]
        mov [hsize], cx
        cmp cx, [hlen]
        ja .damaged
        mov cx, bx
        mov bx, ax
        add bx, 24
        cmp bx, [hsize]
        ja .damaged
        mov ax, [hbuf + bx - 2]
        mov [crc_want], ax
        mov si, hbuf + 2
        xor ah, ah
.sum:
        lodsb
        add ah, al
        loop .sum
        cmp ah, [hbuf + 1]
        jne .damaged
        cmp byte [hbuf + 20], 0
        je .parsed
        mov si, [hsize]
        add si, hbuf - 2
        call walk_ext
        add [hsize], dx
        sub [packed], dx
        sbb word [packed + 2], 0
        jnc .parsed
.damaged:
        jmp damaged
.level2:
        mov ax, [hbuf + 21]
        mov [crc_want], ax
        mov word [namelen], 0
        mov ax, [hbuf]
        mov [hsize], ax
        cmp ax, [hlen]
        ja .damaged
        cmp ax, 26
        jb .damaged
        mov si, hbuf + 24
        call walk_ext
        call unix_to_dos
.parsed:
        ; The data starts after the header; the next header after the data.
        mov ax, [hpos]
        mov dx, [hpos + 2]
        add ax, [hsize]
        adc dx, 0
        mov [dpos], ax
        mov [dpos + 2], dx
        add ax, [packed]
        adc dx, [packed + 2]
        jc .damaged
        mov [hpos], ax
        mov [hpos + 2], dx

        call build_path
        mov dx, t_create
        jc .refuse
        call inside
        mov dx, t_outside
        jc .refuse
        call make_parents
        cmp word [hbuf + 2], '-l'
        jne .unknown
        cmp byte [hbuf + 4], 'h'
        jne .unknown
        cmp byte [hbuf + 6], '-'
        jne .unknown
        mov al, [hbuf + 5]
        cmp al, 'd'
        jne .not_dir
        mov dx, path
        mov ah, 0x39
        int 0x21
        jmp member_loop
.not_dir:
        mov bx, 0x040E          ; -lh5-: 14 position codes of 4 bits
        cmp al, '5'
        je .method
        mov bx, 0x0510
        cmp al, '6'
        je .method
        inc bx
        cmp al, '7'
        je .method
        cmp al, '0'
        je .method
.unknown:
        mov dx, t_method
.refuse:
        call report
        mov byte [exitcode], 1
        jmp member_loop
.method:
        mov [np], bx
        mov [mchar], al
        ; An existing file is replaced only when the user says so.
        mov dx, path
        mov ax, 0x4300
        int 0x21
        jc .create
        call ask
        jnc member_loop
.create:
        mov dx, path
        xor cx, cx
        mov ah, 0x3C
        int 0x21
        mov dx, t_create
        jc .refuse
        mov [out], ax
        call extract_data
        mov bx, [out]
        mov cx, [ftime]
        mov dx, [fdate]
        mov ax, 0x5701
        int 0x21
        mov ah, 0x3E
        int 0x21
        mov word [out], 0
        mov ax, [crc]
        cmp ax, [crc_want]
        mov dx, t_crc
        jne .refuse
        inc word [nfiles]
        mov dx, t_done
        call report
        jmp member_loop

finished:
        mov ax, [nfiles]
        mov di, numbuf + 6
        mov byte [di], 0
        mov bx, 10
.digit:
        xor dx, dx
        div bx
        add dl, '0'
        dec di
        mov [di], dl
        test ax, ax
        jnz .digit
        mov dx, di
        call puts
        mov dx, t_summary
        call puts
        mov al, [exitcode]
        mov ah, 0x4C
        int 0x21

damaged:
        mov dx, t_broken
fatal:
        mov ax, cs
        mov ds, ax
        call puts
        mov bx, [out]
        test bx, bx
        jz .gone
        mov ah, 0x3E
        int 0x21
        mov dx, path
        mov ah, 0x41
        int 0x21
.gone:
        mov ax, 0x4C02
        int 0x21

write_failed:
        mov dx, t_write
        call report
        mov dx, t_empty
        jmp fatal

; The text at DX, the member's path, a line end.
report:
        call puts
        mov dx, path
        call puts
        mov dx, t_crlf
        ; fall through

; Writes the NUL-ended text at DS:DX to the standard output.
puts:
        push ax
        push bx
        push cx
        push si
        mov si, dx
.len:
        lodsb
        test al, al
        jnz .len
        mov cx, si
        sub cx, dx
        dec cx
        mov bx, 1
        mov ah, 0x40
        int 0x21
        pop si
        pop cx
        pop bx
        pop ax
        ret

; The Y/N question for an existing file: CF set for Y. Keys from the
; keyboard; from a redirected input byte by byte, its end meaning N.
ask:
        mov dx, path
        call puts
        mov dx, t_exists
        call puts
        mov ax, 0x4400
        xor bx, bx
        int 0x21
        mov [device], dl
.next:
        test byte [device], 0x80
        jz .from_file
        mov ah, 0x08
        int 0x21
        jmp .got
.from_file:
        mov ah, 0x3F
        xor bx, bx
        mov cx, 1
        mov dx, numbuf
        int 0x21
        jc .no
        test ax, ax
        jz .no
        mov al, [numbuf]
.got:
        cmp al, 0x1B
        je .no
        or al, 0x20
        cmp al, 'n'
        je .no
        cmp al, 'y'
        jne .next
        mov dx, t_yes
        call puts
        stc
        ret
.no:
        mov dx, t_no
        call puts
        clc
        ret

; Walks the extended headers from the size word at SI; the total of their
; sizes in DX; takes the name (01h) and the directory (02h).
walk_ext:
        xor dx, dx
.next:
        lea bx, [si + 2]
        cmp bx, [hend]
        ja damaged
        mov ax, [si]
        test ax, ax
        jz .done
        cmp ax, 3
        jb damaged
        cmp ax, [hlen]
        ja damaged
        add dx, ax
        mov cl, [si + 2]
        lea bx, [si + 3]
        sub ax, 3
        cmp cl, 1
        jne .not_name
        mov [nameptr], bx
        mov [namelen], ax
.not_name:
        cmp cl, 2
        jne .not_dir
        mov [dirptr], bx
        mov [dirlen], ax
.not_dir:
        add si, ax
        add si, 3
        jmp .next
.done:
        ret

; path = directory, "\" unless it ends in a separator, name; "\" for the
; separators FFh and "/". CF when too long.
build_path:
        mov ax, [dirlen]
        add ax, [namelen]
        cmp ax, PATH_MAX - 2
        cmc
        jc .ret
        mov di, path
        mov si, [dirptr]
        mov cx, [dirlen]
        jcxz .name
        call copy_part
        cmp byte [si - 1], 0xFF
        je .name
        mov al, '\'
        stosb
.name:
        mov si, [nameptr]
        mov cx, [namelen]
        call copy_part
        mov byte [di], 0
        clc
.ret:
        ret

copy_part:
        jcxz .done
.byte:
        lodsb
        cmp al, 0xFF
        je .sep
        cmp al, '/'
        jne .keep
.sep:
        mov al, '\'
.keep:
        stosb
        loop .byte
.done:
        ret

; CF when AL is the first byte of a double-byte Shift-JIS character.
lead_byte:
        cmp al, 0x81
        jb .no
        cmp al, 0xA0
        jb .yes
        cmp al, 0xE0
        jb .no
        cmp al, 0xFD
        ret
.yes:
        stc
        ret
.no:
        clc
        ret

; CF when the path would leave the current directory: a leading "\", a
; drive, an empty path or a ".." part.
inside:
        mov si, path
        cmp byte [si], 0
        je .out
        cmp byte [si], '\'
        je .out
.part:
        cmp word [si], '..'
        jne .scan
        mov al, [si + 2]
        test al, al
        jz .out
        cmp al, '\'
        je .out
.scan:
        lodsb
        test al, al
        jz .ok
        cmp al, ':'
        je .out
        cmp al, '\'
        je .part
        call lead_byte
        jnc .scan
        lodsb
        test al, al
        jnz .scan
.ok:
        clc
        ret
.out:
        stc
        ret

; Makes every directory the path names before its last part.
make_parents:
        mov si, path
.scan:
        lodsb
        test al, al
        jz .done
        call lead_byte
        jc .trail
        cmp al, '\'
        jne .scan
        mov byte [si - 1], 0
        mov dx, path
        mov ah, 0x39
        int 0x21
        mov byte [si - 1], '\'
        jmp .scan
.trail:
        lodsb
        test al, al
        jnz .scan
.done:
        ret

; Level-2 time (seconds since 1970) as a DOS time and date; before 1980
; gives 1980-01-01.
unix_to_dos:
        mov ax, [hbuf + 15]
        mov dx, [hbuf + 17]
        shr dx, 1
        rcr ax, 1               ; two-second units, as DOS counts them
        mov cx, 43200
        div cx                  ; AX days, DX units of the day
        mov bx, ax
        mov ax, dx
        xor dx, dx
        mov cx, 1800
        div cx                  ; AX hours, DX units of the hour
        mov cl, 11
        shl ax, cl
        mov [ftime], ax
        mov ax, dx
        mov cl, 30
        div cl                  ; AL minutes, AH units of the minute
        mov dl, ah
        xor ah, ah
        xor dh, dh
        mov cl, 5
        shl ax, cl
        or ax, dx
        or [ftime], ax
        ; Days to a date: whole years, then months.
        mov ax, bx
        mov bx, 1970
.year:
        mov cx, 365
        test bl, 3
        jnz .plain
        inc cx
.plain:
        cmp ax, cx
        jb .months
        sub ax, cx
        inc bx
        jmp .year
.months:
        mov si, month_days
        mov dx, 1
.month:
        mov cl, [si]
        xor ch, ch
        cmp dx, 2
        jne .len
        test bl, 3
        jnz .len
        inc cx
.len:
        cmp ax, cx
        jb .day
        sub ax, cx
        inc si
        inc dx
        jmp .month
.day:
        inc ax                  ; day of the month
        sub bx, 1980
        jnc .dos
        xor bx, bx
        mov dx, 1
        mov ax, 1
        mov word [ftime], 0
.dos:
        mov cl, 5
        shl dx, cl
        or ax, dx
        mov cl, 9
        shl bx, cl
        or ax, bx
        mov [fdate], ax
        ret

; Seeks the archive to CX:DX.
seek:
        mov bx, [arc]
        mov ax, 0x4200
        int 0x21
        jc damaged
        ret

; Reads up to CX bytes of the archive to DS:DX; AX how many.
read_arc:
        mov bx, [arc]
        mov ah, 0x3F
        int 0x21
        jc damaged
        ret

; Writes the member's data into the open output file, checking its sum.
extract_data:
        mov dx, [dpos]
        mov cx, [dpos + 2]
        call seek
        mov si, packed
        mov di, pleft
        movsw
        movsw
        movsw                   ; remain = orig
        movsw
        xor ax, ax
        mov [crc], ax
        mov [fstart], ax
        mov [blocksize], ax
        mov [bitcnt], al
        mov byte [slack], 4
        mov word [inptr], inbuf
        mov word [inend], inbuf
        mov es, [wseg]
        xor di, di
        cmp byte [mchar], '0'
        je stored
        call lz_decode
        call flush
        push ds
        pop es
        ret

stored:
        mov ax, [remain]
        mov dx, [remain + 2]
        mov cx, 0x8000
        test dx, dx
        jnz .chunk
        cmp ax, cx
        jae .chunk
        mov cx, ax
.chunk:
        jcxz .done
        sub [remain], cx
        sbb word [remain + 2], 0
        mov bx, [arc]
        push ds
        push es
        pop ds
        xor dx, dx
        mov ah, 0x3F
        int 0x21
        pop ds
        jc damaged
        cmp ax, cx
        jne damaged
        mov di, cx
        mov word [fstart], 0
        call flush
        jmp stored
.done:
        push ds
        pop es
        ret

; Writes ES:[fstart, DI) and adds it to the CRC; all registers kept.
flush:
        push ax
        push bx
        push cx
        push dx
        push si
        push ds
        mov cx, di
        mov si, [fstart]
        sub cx, si
        mov [fstart], di
        jcxz .done
        push es
        pop ds
        mov dx, [cs:crc]
        push cx
        push si
.sum:
        lodsb
        xor al, dl
        mov bl, al
        xor bh, bh
        shl bx, 1
        mov dl, dh
        xor dh, dh
        xor dx, [cs:crctab + bx]
        loop .sum
        mov [cs:crc], dx
        pop dx
        pop cx
        mov bx, [cs:out]
        mov ah, 0x40
        int 0x21
        jc .failed
        cmp ax, cx
        jne .failed
.done:
        pop ds
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        ret
.failed:
        pop ds
        jmp write_failed

; -lh5-, -lh6-, -lh7-: ES = the ring, DI the position in it.
lz_decode:
.top:
        mov ax, [remain]
        or ax, [remain + 2]
        jz .end
        cmp word [blocksize], 0
        jne .in_block
        call read_block
.in_block:
        dec word [blocksize]
        mov bx, ctab
        call decode
        cmp ax, 256
        jae .match
        call put_byte
        jmp .top
.match:
        sub ax, 256 - 3
        mov cx, ax
        mov bx, ptab
        call decode
        test ax, ax
        jz .near
        push cx
        mov cx, ax
        dec cx
        mov dx, 1
        shl dx, cl
        call getbits
        add ax, dx
        pop cx
.near:
        mov si, di
        sub si, ax
        dec si
.copy:
        mov al, [es:si]
        inc si
        call put_byte
        jz .end
        loop .copy
        jmp .top
.end:
        ret

; AL into the ring, written out at each half; ZF when the member is complete.
put_byte:
        stosb
        test di, 0x7FFF
        jnz .count
        call flush
.count:
        sub word [remain], 1
        sbb word [remain + 2], 0
        mov ax, [remain]
        or ax, [remain + 2]
        ret

; A block's size and its three code tables.
read_block:
        push es
        push di
        push ds
        pop es
        mov cx, 16
        call getbits
        mov [blocksize], ax
        mov ax, TBIT * 256 + NT
        mov dl, 3
        call read_pt
        call read_c
        mov ax, [np]
        mov dl, 0xFF
        call read_pt
        pop di
        pop es
        ret

; The lengths of AL codes of AH bits each into ptab; after DL lengths a
; 2-bit count of zero lengths.
read_pt:
        mov [rp_nn], al
        mov [rp_special], dl
        mov cl, ah
        xor ch, ch
        mov [rp_bits], cx
        call getbits
        test ax, ax
        jnz .lengths
        mov cx, [rp_bits]
        call getbits
        mov [ptab], ax
        ret
.lengths:
        cmp al, [rp_nn]
        ja .broken
        mov dx, ax
        mov di, ptlen
        mov cx, NT
        xor al, al
        rep stosb
        mov di, ptlen
.length:
        mov cx, 3
        call getbits
        cmp al, 7
        jne .store
.longer:
        call getbit
        jnc .store
        inc ax
        cmp al, 16
        jbe .longer
.broken:
        jmp damaged
.store:
        stosb
        mov ax, di
        sub ax, ptlen
        cmp al, [rp_special]
        jne .more
        mov cx, 2
        call getbits
        add di, ax
.more:
        mov ax, di
        sub ax, ptlen
        cmp ax, dx
        jb .length
        cmp al, [rp_nn]
        ja .broken
        mov bx, ptab
        mov si, ptlen
        mov cl, [rp_nn]
        xor ch, ch
        jmp build

; The literal and length code's lengths into ctab, coded with ptab.
read_c:
        mov cx, CBIT
        call getbits
        test ax, ax
        jnz .lengths
        mov cx, CBIT
        call getbits
        mov [ctab], ax
        ret
.lengths:
        cmp ax, NC
        ja .broken
        mov dx, ax
        mov di, clen
        mov cx, NC
        xor al, al
        rep stosb
        mov di, clen
.length:
        mov bx, ptab
        call decode
        cmp ax, 2
        ja .code
        test ax, ax
        jnz .long_run
        inc ax                  ; 0: one zero length
        jmp .skip
.long_run:
        mov cx, 4               ; 1: 3 to 18 zeros
        mov bx, 3
        dec ax
        jz .run
        mov cx, CBIT            ; 2: 20 to 531 zeros
        mov bx, 20
.run:
        call getbits
        add ax, bx
.skip:
        add di, ax
        jmp .more
.code:
        cmp ax, NT - 1
        ja .broken
        sub al, 2
        stosb
.more:
        mov ax, di
        sub ax, clen
        cmp ax, dx
        jb .length
        cmp ax, NC
        ja .broken
        mov bx, ctab
        mov si, clen
        mov cx, NC
        jmp build
.broken:
        jmp damaged

; A code table at BX from CX lengths at SI: the count of codes of each
; length (word 1..16 at BX + 2 * length), then the symbols in code order
; from BX + 34; word 0 is FFFFh (the only symbol, when one is sent alone).
build:
        push cx
        push si
        mov di, bx
        push cx
        mov cx, 17
        xor ax, ax
        rep stosw
        pop cx
.count:
        lodsb
        xor ah, ah
        mov di, ax
        shl di, 1
        inc word [bx + di]
        loop .count
        xor ax, ax
        mov di, 2
.offset:
        mov [offs + di], ax
        add ax, [bx + di]
        inc di
        inc di
        cmp di, 34
        jb .offset
        pop si
        pop cx
        xor dx, dx
.symbol:
        lodsb
        test al, al
        jz .unused
        xor ah, ah
        mov di, ax
        shl di, 1
        mov ax, [offs + di]
        inc word [offs + di]
        mov di, ax
        shl di, 1
        mov [bx + di + 34], dx
.unused:
        inc dx
        loop .symbol
        mov word [bx], 0xFFFF
        ret

; The next symbol of the code table at BX in AX; all else kept.
decode:
        mov ax, [bx]
        cmp ax, 0xFFFF
        jne .ret
        push cx
        push dx
        push si
        push di
        push bp
        xor dx, dx              ; the code read so far
        xor di, di              ; the first code of this length
        xor bp, bp              ; the index of that code's symbol
        lea si, [bx + 2]
        mov cx, 16
.bit:
        call getbit
        rcl dx, 1
        mov ax, dx
        sub ax, di
        cmp ax, [si]
        jb .found
        add bp, [si]
        add di, [si]
        shl di, 1
        inc si
        inc si
        loop .bit
        jmp damaged
.found:
        add ax, bp
        shl ax, 1
        mov si, ax
        mov ax, [bx + si + 34]
        pop bp
        pop di
        pop si
        pop dx
        pop cx
.ret:
        ret

; CX (0..16) bits in AX, first bit highest; CX lost.
getbits:
        xor ax, ax
        jcxz .ret
.bit:
        call getbit
        rcl ax, 1
        loop .bit
.ret:
        ret

; The next bit in CF; all registers kept.
getbit:
        dec byte [bitcnt]
        jns .have
        push ax
        call getbyte
        mov [bitbyte], al
        mov byte [bitcnt], 7
        pop ax
.have:
        shl byte [bitbyte], 1
        ret

; The next byte of the member's data in AL; past its end a few zero bytes
; (the last code may end early in its byte), then the archive is damaged.
getbyte:
        push si
        mov si, [inptr]
        cmp si, [inend]
        jb .have
        push bx
        push cx
        push dx
        mov ax, [pleft]
        mov cx, INBUF_SIZE
        cmp word [pleft + 2], 0
        jne .read
        cmp ax, cx
        jae .read
        mov cx, ax
.read:
        jcxz .past_end
        sub [pleft], cx
        sbb word [pleft + 2], 0
        mov dx, inbuf
        call read_arc
        cmp ax, cx
        jne damaged
        jmp .filled
.past_end:
        dec byte [slack]
        js damaged
        mov byte [inbuf], 0
        inc cx
        mov ax, cx
.filled:
        add ax, inbuf
        mov [inend], ax
        mov si, inbuf
        pop dx
        pop cx
        pop bx
.have:
        lodsb
        mov [inptr], si
        pop si
        ret

month_days: db 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31
t_yes:  db 'Y'
t_crlf: db 13, 10
t_empty: db 0
t_no:   db 'N', 13, 10, 0

; Messages (Shift-JIS).
; "解凍: "
t_done: db 0x89,0xF0,0x93,0x80,0x3A,0x20,0
; " は既にあります. 上書きしますか? [Y/N] "
t_exists: db 0x20,0x82,0xCD,0x8A,0xF9,0x82,0xC9,0x82,0xA0,0x82,0xE8,0x82,0xDC,0x82,0xB7,0x2E,0x20,0x8F,0xE3,0x8F,0x91,0x82,0xAB,0x82,0xB5,0x82,0xDC,0x82,0xB7,0x82,0xA9,0x3F,0x20,0x5B,0x59,0x2F,0x4E,0x5D,0x20,0
; "CRC エラーです: "
t_crc: db 0x43,0x52,0x43,0x20,0x83,0x47,0x83,0x89,0x81,0x5B,0x82,0xC5,0x82,0xB7,0x3A,0x20,0
; "この圧縮法は解凍できません: "
t_method: db 0x82,0xB1,0x82,0xCC,0x88,0xB3,0x8F,0x6B,0x96,0x40,0x82,0xCD,0x89,0xF0,0x93,0x80,0x82,0xC5,0x82,0xAB,0x82,0xDC,0x82,0xB9,0x82,0xF1,0x3A,0x20,0
; "解凍先の外を指す名前なので解凍しません: "
t_outside: db 0x89,0xF0,0x93,0x80,0x90,0xE6,0x82,0xCC,0x8A,0x4F,0x82,0xF0,0x8E,0x77,0x82,0xB7,0x96,0xBC,0x91,0x4F,0x82,0xC8,0x82,0xCC,0x82,0xC5,0x89,0xF0,0x93,0x80,0x82,0xB5,0x82,0xDC,0x82,0xB9,0x82,0xF1,0x3A,0x20,0
; "ファイルが作成できません: "
t_create: db 0x83,0x74,0x83,0x40,0x83,0x43,0x83,0x8B,0x82,0xAA,0x8D,0xEC,0x90,0xAC,0x82,0xC5,0x82,0xAB,0x82,0xDC,0x82,0xB9,0x82,0xF1,0x3A,0x20,0
; "書き込めません: "
t_write: db 0x8F,0x91,0x82,0xAB,0x8D,0x9E,0x82,0xDF,0x82,0xDC,0x82,0xB9,0x82,0xF1,0x3A,0x20,0
; "書庫が壊れています."
t_broken: db 0x8F,0x91,0x8C,0xC9,0x82,0xAA,0x89,0xF3,0x82,0xEA,0x82,0xC4,0x82,0xA2,0x82,0xDC,0x82,0xB7,0x2E,0x0D,0x0A,0
; "自分自身が読めません."
t_noself: db 0x8E,0xA9,0x95,0xAA,0x8E,0xA9,0x90,0x67,0x82,0xAA,0x93,0xC7,0x82,0xDF,0x82,0xDC,0x82,0xB9,0x82,0xF1,0x2E,0x0D,0x0A,0
; " 個のファイルを解凍しました."
t_summary: db 0x20,0x8C,0xC2,0x82,0xCC,0x83,0x74,0x83,0x40,0x83,0x43,0x83,0x8B,0x82,0xF0,0x89,0xF0,0x93,0x80,0x82,0xB5,0x82,0xDC,0x82,0xB5,0x82,0xBD,0x2E,0x0D,0x0A,0

image_end:

file_size   equ 32 + (image_end - image_start)
image_paras equ (image_end - image_start + 15) / 16
min_extra   equ 0x2000 - image_paras   ; 128 KiB from the image on

absolute image_end + (image_end - image_start) % 2
bss_start:
crctab:     resw 256
hpos:       resd 1          ; the next header in the file
dpos:       resd 1          ; the member's data
packed:     resd 1
orig:       resd 1
pleft:      resd 1          ; compressed bytes not yet read
remain:     resd 1          ; bytes still to come out
ftime:      resw 1
fdate:      resw 1
psp:        resw 1
wseg:       resw 1
arc:        resw 1
out:        resw 1          ; 0 when no member file is open
hlen:       resw 1
hend:       resw 1
hsize:      resw 1
nameptr:    resw 1
namelen:    resw 1
dirptr:     resw 1
dirlen:     resw 1
crc:        resw 1
crc_want:   resw 1
nfiles:     resw 1
np:         resw 1          ; position codes (low), their bits (high)
blocksize:  resw 1
fstart:     resw 1
inptr:      resw 1
inend:      resw 1
rp_bits:    resw 1
offs:       resw 17
ctab:       resw 17 + NC
ptab:       resw 17 + NT
exitcode:   resb 1
mchar:      resb 1
device:     resb 1
bitcnt:     resb 1
bitbyte:    resb 1
slack:      resb 1
rp_nn:      resb 1
rp_special: resb 1
numbuf:     resb 8
ptlen:      resb 24
clen:       resb NC
path:       resb PATH_MAX
hbuf:       resb HBUF_SIZE
inbuf:      resb INBUF_SIZE
            resb 1
bss_end:
