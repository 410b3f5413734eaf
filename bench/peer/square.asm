; The benchmark's peer: a mode 13h program of the game's shape. Each pass reads port 60h and
; draws a 15 x 15 square into a back buffer; every second pass waits for the end of a vertical
; retrace and copies all 64000 bytes to A000h. Esc ends it. Assemble: nasm -f bin -o square.com
        org 100h

        mov ax, 0013h
        int 10h
        mov ax, cs
        add ax, 1000h                ; the back buffer: the 64 KiB after this program
        mov [backseg], ax
        xor bp, bp                   ; pass counter

pass:   in al, 60h
        cmp al, 01h                  ; Esc make code
        je done
        inc bp

        ; The square at x = pass mod 305, y = 92, in colour pass mod 256.
        mov ax, bp
        xor dx, dx
        mov cx, 305
        div cx
        mov di, 92 * 320
        add di, dx
        mov es, [backseg]
        mov ax, bp
        mov bx, 15
row:    mov cx, 15
        rep stosb
        add di, 320 - 15
        dec bx
        jnz row

        test bp, 1
        jz pass

        mov dx, 03DAh
inretrace:
        in al, dx                    ; wait for a retrace to begin...
        test al, 08h
        jz inretrace
endretrace:
        in al, dx                    ; ...and to end
        test al, 08h
        jnz endretrace

        push ds
        mov ax, 0A000h
        mov es, ax
        mov ds, [backseg]
        xor si, si
        xor di, di
        mov cx, 32000
        rep movsw
        pop ds
        jmp pass

done:   mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

backseg: dw 0
